// The rules behind the recording screens that need no widget: copy lookups, the clock text,
// the keys of a recording's processing block and row status, the date stamps, the workspace
// choice of a summary and the speaker status line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/state/recording/local_recording.h"
#include "interface/state/recording/speaker_snapshot.h"
#include "platform/channel/value.h"

namespace quendrile::native {
class SettingsCopy;
}

namespace quendrile::screens::recordings {

// The readiness plan's recording texts by key.
using RecordingCopy = std::map<std::string, std::string>;
// One summary workspace as the controller caches it: "id", "name" and an optional
// "departments" list of {"id", "name"}.
using Workspaces = std::vector<channel::Value::Map>;

// The text of `key`, else the text of "engine_start" (problem and notice codes are looked up
// the same way, so an unknown code reads as the capture failure); empty when neither exists.
std::string recordingWord(const RecordingCopy& copy, std::string_view key);
// The text of `key`, else the empty text (the speaker row and sheet).
std::string sheetWord(const RecordingCopy& copy, std::string_view key);
// sheetWord of `key` with every "{count}" replaced by `count` in decimal.
std::string sheetCount(const RecordingCopy& copy, std::string_view key, std::int64_t count);

// Minutes (at least two digits, never capped) and seconds of the whole seconds, joined by a
// colon: 0 is 00:00, 61.9 is 01:01, 6,000 is 100:00. Negative or not a number reads as 0.
std::string clockText(double seconds);
// The local calendar day of Unix seconds as yyyy-MM-dd.
std::string calendarDay(std::int64_t unixSeconds);
// The local time of Unix seconds as "yyyy-MM-dd · HH:mm" (24-hour clock).
std::string dateStamp(std::int64_t unixSeconds);

// A recording made before local transcription.
bool isLegacy(const ui::state::LocalRecording& recording);
// The summary was allowed: account and consent time are both present.
bool summaryAllowed(const ui::state::LocalRecording& recording);
// The owner (ownerAccount, else processingAccount) is absent or is `userId`.
bool ownerMatches(const ui::state::LocalRecording& recording,
                  const std::optional<std::string>& userId);

// What the processing block reads of a recording's transcription run, none without a run.
struct RunFacts {
  std::string status;
  std::optional<std::string> problem;
  double progress = 0;
  bool running = false;
};

// The status key: the run's status, else "processing_legacy", "processing_interrupted" for a
// saved recording, "processing_waiting" otherwise.
std::string processingStatusKey(const ui::state::LocalRecording& recording,
                                const std::optional<RunFacts>& run);
// The key a run's problem code is shown with (no problem: "processing_interrupted").
std::string processingProblemKey(const std::optional<std::string>& problem,
                                 const RecordingCopy& copy);
// The run's progress clamped to 0..1 (not a number: 0), and its "NN%" text.
double clampedProgress(double progress);
std::string progressPercent(double progress);

// A row needs attention: not saved, skipped segments, or a run with a failure code.
bool needsAttention(const ui::state::LocalRecording& recording, const std::optional<RunFacts>& run);
// The key of a row's status line, the first that applies: "paused", the running run's status,
// "summary_running", "processing_retry", "processing_complete", "saved".
std::string rowStatusKey(const ui::state::LocalRecording& recording,
                         const std::optional<RunFacts>& run, bool summaryRunning);

// The settings text of a recorded template failure: "tpl_quota" for the quota codes, else
// "tpl_failed".
std::string templateFailureText(const native::SettingsCopy& copy, const std::string& code);

// The workspace id of a list of exactly one workspace without departments, else none.
std::optional<std::string> personalWorkspace(const Workspaces& workspaces);
// `candidate` when a workspace has that id; else the only workspace's id; else none.
std::optional<std::string> selectedOrg(const Workspaces& workspaces,
                                       const std::optional<std::string>& candidate);
// `candidate` when the workspace `workspaceId` lists a department with that id, else none.
std::optional<std::string> selectedDept(const Workspaces& workspaces,
                                        const std::optional<std::string>& workspaceId,
                                        const std::optional<std::string>& candidate);
// The text member of an object, empty when missing or of another type.
std::string textMember(const channel::Value::Map& object, const std::string& key);
// The departments of the workspace `workspaceId`, empty when none.
std::vector<channel::Value::Map> departmentsOf(const Workspaces& workspaces,
                                               const std::optional<std::string>& workspaceId);

// Longest recording whose speakers are identified, in seconds.
inline constexpr double kSpeakerBoundSeconds = 2700;
// The snapshot with the problem "too_long" when `seconds` exceeds the bound, else unchanged.
ui::state::SpeakerSnapshot boundedSpeakerSnapshot(const ui::state::SpeakerSnapshot& snapshot,
                                                  std::optional<double> seconds);
// The one line that tells a recording's speaker state.
std::string speakerStatusLabel(const ui::state::SpeakerSnapshot& snapshot,
                               const RecordingCopy& copy);
// The number a speaker badge shows: the integer after the label's last "-", else `position`.
std::int64_t speakerNumber(const std::string& label, std::int64_t position);

}  // namespace quendrile::screens::recordings
