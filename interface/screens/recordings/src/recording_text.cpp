/*
 * Turns recordings, processing runs, workspace data and speaker results into the texts, copy keys
 * and selections that the recording screens show. The functions keep no state between calls and
 * report bad or absent input through a fallback value, not an error. Status functions mostly
 * return a key, which the word functions then look up in the copy table. The workspace functions
 * read loosely typed maps, so they check the type of each member before using it.
 */
#include "interface/screens/recordings/recording_text.h"

#include <QDateTime>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "interface/native/copy_records.h"

namespace quendrile::screens::recordings {

namespace {

// Pads to at least two digits and never cuts: 7 becomes "07" and 125 stays "125".
std::string twoDigits(std::int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text;
}

// Days and times follow the time zone of the device, so one moment can fall on different calendar
// days on two machines.
QDateTime localTime(std::int64_t unixSeconds) {
  return QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime();
}

}  // namespace

// An unknown key gives the "engine_start" text, so a problem code without its own wording still
// shows a message. Only if that entry is absent too is the result empty.
std::string recordingWord(const RecordingCopy& copy, std::string_view key) {
  if (auto found = copy.find(std::string(key)); found != copy.end()) return found->second;
  if (auto fallback = copy.find("engine_start"); fallback != copy.end()) return fallback->second;
  return {};
}

// Unlike recordingWord this has no substitute text: an unknown key gives an empty string.
std::string sheetWord(const RecordingCopy& copy, std::string_view key) {
  auto found = copy.find(std::string(key));
  return found == copy.end() ? std::string() : found->second;
}

std::string sheetCount(const RecordingCopy& copy, std::string_view key, std::int64_t count) {
  std::string text = sheetWord(copy, key);
  const std::string placeholder = "{count}";
  const std::string value = std::to_string(count);
  // The search goes on behind the inserted number, so inserted text is not scanned again. For
  // "{count} of {count}" and 12 the first replacement is at 0, the next search starts at 2 and
  // finds the second one at 6, giving "12 of 12".
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string clockText(double seconds) {
  // Not a number, negative and absurdly large values read as nothing recorded.
  const bool usable = std::isfinite(seconds) && seconds > 0 && seconds < 9.0e15;
  // The upper bound also keeps the conversion to a 64-bit integer in range. Minutes are not
  // carried into hours: 3725.9 seconds become 3725, which reads "62:05".
  const auto whole = usable ? static_cast<std::int64_t>(std::floor(seconds)) : std::int64_t{0};
  return twoDigits(whole / 60) + ":" + twoDigits(whole % 60);
}

std::string calendarDay(std::int64_t unixSeconds) {
  return localTime(unixSeconds).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// The recording title falls back to this text and the list row compares against it to avoid
// showing the date twice, so both have to go through this function.
std::string dateStamp(std::int64_t unixSeconds) {
  return localTime(unixSeconds).toString(QStringLiteral("yyyy-MM-dd · HH:mm")).toStdString();
}

// Every source other than "local" counts as legacy, an empty one included.
bool isLegacy(const ui::state::LocalRecording& recording) {
  return recording.processingSource != "local";
}

// Both the account and the time of consent must be recorded; one alone is not enough.
bool summaryAllowed(const ui::state::LocalRecording& recording) {
  return recording.processingAccount.has_value() && recording.processingConsentAt.has_value();
}

// The explicit owner takes precedence over the processing account. A recording with neither
// matches everyone, while one with an owner does not match when there is no user id.
bool ownerMatches(const ui::state::LocalRecording& recording,
                  const std::optional<std::string>& userId) {
  const std::optional<std::string>& owner =
      recording.ownerAccount ? recording.ownerAccount : recording.processingAccount;
  return !owner || owner == userId;
}

// A known run has the last word. Without one, the legacy check comes before the phase, so a saved
// legacy recording reads as legacy and not as interrupted.
std::string processingStatusKey(const ui::state::LocalRecording& recording,
                                const std::optional<RunFacts>& run) {
  if (run) return run->status;
  if (isLegacy(recording)) return "processing_legacy";
  if (recording.phase == ui::state::RecordingPhase::saved) return "processing_interrupted";
  return "processing_waiting";
}

// Maps several problem codes onto a few keys that have a text of their own. The result is a key
// for the copy table, not the text itself.
std::string processingProblemKey(const std::optional<std::string>& problem,
                                 const RecordingCopy& copy) {
  if (!problem) return "processing_interrupted";
  const std::string& code = *problem;
  if (code == "model_missing" || code == "model_not_ready" || code == "local_model_unavailable")
    return "processing_model_required";
  if (code == "busy" || code == "recording_transcription_busy") return "processing_wait";
  if (code == "unsupported" || code == "recording_unavailable" ||
      code == "transcription_unavailable")
    return "processing_unavailable";
  // A code is passed on only if the table has a text for it. Otherwise recordingWord would answer
  // with its "engine_start" text, which says nothing about processing.
  return copy.contains(code) ? code : "processing_interrupted";
}

// Infinity counts as unusable and gives 0, while a finite value above the range, such as 1.3,
// gives 1.
double clampedProgress(double progress) {
  if (!std::isfinite(progress) || progress < 0) return 0;
  return progress > 1 ? 1 : progress;
}

// Rounds down, so 0.999 shows as 99% and 100% appears only at the very end.
std::string progressPercent(double progress) {
  return std::to_string(static_cast<int>(std::floor(clampedProgress(progress) * 100))) + "%";
}

bool needsAttention(const ui::state::LocalRecording& recording,
                    const std::optional<RunFacts>& run) {
  return recording.phase != ui::state::RecordingPhase::saved || recording.skipped >= 1 ||
         (run && run->problem.has_value());
}

// The order of the checks is the order of importance. A saved recording with skipped parts shows
// the status of its run while that is going and "processing_retry" afterwards, although
// needsAttention already holds for it during the run.
std::string rowStatusKey(const ui::state::LocalRecording& recording,
                         const std::optional<RunFacts>& run, bool summaryRunning) {
  if (recording.phase != ui::state::RecordingPhase::saved) return "paused";
  if (run && run->running) return run->status;
  if (summaryRunning) return "summary_running";
  if ((run && run->problem) || recording.skipped > 0) return "processing_retry";
  if (run && run->status == "processing_complete") return "processing_complete";
  return "saved";
}

std::string templateFailureText(const native::SettingsCopy& copy, const std::string& code) {
  const bool quota = code == "daily_quota" || code == "device_quota";
  return copy.text(quota ? "tpl_quota" : "tpl_failed");
}

// A missing member and one of another type both give an empty string, so callers cannot tell them
// from an empty text.
std::string textMember(const channel::Value::Map& object, const std::string& key) {
  auto found = object.find(key);
  if (found == object.end() || !found->second.isText()) return {};
  return found->second.asText();
}

namespace {

// The pointer leads into the list passed in and is valid only as long as that list is unchanged.
const channel::Value::Map* workspaceWithId(const Workspaces& workspaces, const std::string& id) {
  for (const auto& workspace : workspaces) {
    auto found = workspace.find("id");
    if (found != workspace.end() && found->second.isText() && found->second.asText() == id)
      return &workspace;
  }
  return nullptr;
}

// The departments list of a workspace; a member of another type reads as none.
std::vector<channel::Value::Map> departmentList(const channel::Value::Map& workspace) {
  std::vector<channel::Value::Map> departments;
  auto found = workspace.find("departments");
  if (found == workspace.end() || !found->second.isList()) return departments;
  for (const auto& entry : found->second.asList()) {
    // Entries that are not maps or have no text id are dropped. Later comparisons by id therefore
    // cannot match an entry that merely lacks one.
    if (!entry.isMap()) continue;
    auto id = entry.asMap().find("id");
    if (id != entry.asMap().end() && id->second.isText()) departments.push_back(entry.asMap());
  }
  return departments;
}

}  // namespace

// A workspace counts as personal only if it is the sole one, has a text id and has no usable
// department. Malformed department entries have been dropped by then and do not count.
std::optional<std::string> personalWorkspace(const Workspaces& workspaces) {
  if (workspaces.size() != 1) return std::nullopt;
  const auto id = workspaces.front().find("id");
  if (id == workspaces.front().end() || !id->second.isText()) return std::nullopt;
  if (!departmentList(workspaces.front()).empty()) return std::nullopt;
  return id->second.asText();
}

// Keeps the candidate if it still exists. If it does not, a sole workspace is chosen in its place,
// but among several the choice stays open: candidate "b" with only "a" gives "a", with "a" and "c"
// nothing.
std::optional<std::string> selectedOrg(const Workspaces& workspaces,
                                       const std::optional<std::string>& candidate) {
  if (candidate && workspaceWithId(workspaces, *candidate)) return candidate;
  if (workspaces.size() == 1) {
    const auto id = workspaces.front().find("id");
    if (id != workspaces.front().end() && id->second.isText()) return id->second.asText();
  }
  return std::nullopt;
}

std::vector<channel::Value::Map> departmentsOf(const Workspaces& workspaces,
                                               const std::optional<std::string>& workspaceId) {
  if (!workspaceId) return {};
  const channel::Value::Map* workspace = workspaceWithId(workspaces, *workspaceId);
  return workspace ? departmentList(*workspace) : std::vector<channel::Value::Map>{};
}

// A sole department is not chosen by itself, unlike a sole workspace. Without a valid candidate
// the result is empty.
std::optional<std::string> selectedDept(const Workspaces& workspaces,
                                        const std::optional<std::string>& workspaceId,
                                        const std::optional<std::string>& candidate) {
  if (!candidate) return std::nullopt;
  for (const auto& department : departmentsOf(workspaces, workspaceId)) {
    if (textMember(department, "id") == *candidate) return candidate;
  }
  return std::nullopt;
}

// Only a known, finite length above the limit is marked; a length exactly at the limit or an
// unknown one leaves the snapshot as it is. The status is kept, and speakerStatusLabel has a text
// for "too_long".
ui::state::SpeakerSnapshot boundedSpeakerSnapshot(const ui::state::SpeakerSnapshot& snapshot,
                                                  std::optional<double> seconds) {
  if (seconds && std::isfinite(*seconds) && *seconds > kSpeakerBoundSeconds)
    return snapshot.withStatus(snapshot.status, std::string("too_long"));
  return snapshot;
}

// A finished result without a problem comes first, then a known problem, then the status. Problem
// "timeout" with status "failed" gives the timeout text, whereas an unlisted problem falls through
// to the text for "failed". An unlisted status reads as ready.
std::string speakerStatusLabel(const ui::state::SpeakerSnapshot& snapshot,
                               const RecordingCopy& copy) {
  if (snapshot.identified && snapshot.status == "complete" && !snapshot.problem) {
    return snapshot.speakerCount == 0 ? sheetWord(copy, "speakers_none")
                                      : sheetCount(copy, "speakers_count", snapshot.speakerCount);
  }
  static const std::map<std::string, std::string, std::less<>> byProblem{
      {"unavailable", "speakers_unavailable"},
      {"too_long", "speakers_too_long"},
      {"busy", "speakers_busy"},
      {"resource_limit", "speakers_resource_limit"},
      {"timeout", "speakers_timeout"},
      {"cancelled", "speakers_cancelled"},
      {"account_changed", "share_account_changed"},
      {"source_changed", "speakers_source_changed"}};
  if (snapshot.problem) {
    if (auto found = byProblem.find(*snapshot.problem); found != byProblem.end())
      return sheetWord(copy, found->second);
  }
  static const std::map<std::string, std::string, std::less<>> byStatus{
      {"processing", "speakers_processing"},
      {"waiting", "speakers_waiting"},
      {"unavailable", "speakers_unavailable"},
      {"failed", "speakers_failed"}};
  auto found = byStatus.find(snapshot.status);
  return sheetWord(copy, found == byStatus.end() ? "speakers_ready" : found->second);
}

// Takes the number after the last dash, or the whole label if there is none: "speaker-3" gives 3
// and "7" gives 7.
std::int64_t speakerNumber(const std::string& label, std::int64_t position) {
  const std::size_t dash = label.rfind('-');
  const std::string_view digits = dash == std::string::npos
                                      ? std::string_view(label)
                                      : std::string_view(label).substr(dash + 1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The number must fill the rest of the label. "speaker-", "speaker-3b" and a value too large for
  // 64 bits all give the position supplied by the caller.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return position;
  return number;
}

}  // namespace quendrile::screens::recordings
