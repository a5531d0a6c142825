// The recording screens' rules as tables: the clock text, the processing block's keys, the
// row status cascade, the speaker status line and bound, the workspace choice and the copy
// lookups with their two fallbacks.
#include "interface/screens/recordings/recording_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/native/copy_records.h"

namespace quendrile::screens::recordings {
namespace {

using channel::Value;
using ui::state::LocalRecording;
using ui::state::RecordingPhase;
using ui::state::SpeakerSnapshot;

// A small table in which each text is different, so a result shows which key was chosen.
// "speakers_count" holds its placeholder twice to show that both are filled, and some keys, such
// as "speakers_title", are left out to exercise the fallbacks.
const RecordingCopy kCopy{{"engine_start", "Could not start capture."},
                          {"speakers_count", "Speakers: {count} ({count})"},
                          {"speakers_none", "No speakers."},
                          {"speakers_ready", "Ready."},
                          {"speakers_failed", "Failed."},
                          {"speakers_processing", "Identifying…"},
                          {"speakers_too_long", "Too long."},
                          {"speakers_cancelled", "Stopped."},
                          {"share_account_changed", "Account changed."},
                          {"no_audio", "No audio yet."},
                          {"recording_custom_failure", "Custom."}};

// Fractions are cut before the split into minutes and seconds, so 3599.99 stays at 59:59 instead
// of jumping to 60:00. Minutes run past 59 because there is no hour part: 4500 seconds are 75:00.
// Negative and non-finite values read as zero.
TEST(RecordingText, ClockTextDropsFractionsAndNeverCapsTheMinutes) {
  const struct {
    double seconds;
    const char* shown;
  } cases[] = {{0, "00:00"},
               {61.9, "01:01"},
               {3'599.9, "59:59"},
               {3'599.99, "59:59"},
               {3'600, "60:00"},
               {4'500, "75:00"},
               {6'000, "100:00"},
               {-3, "00:00"},
               {std::nan(""), "00:00"},
               {std::numeric_limits<double>::infinity(), "00:00"}};
  for (const auto& c : cases) EXPECT_EQ(clockText(c.seconds), c.shown) << c.seconds;
}

TEST(RecordingText, DateStampsAreLocalDaysAndTimes) {
  // 2026-03-05 10:00 UTC is 19:00 in Seoul (the test's zone); 15:30 UTC is past midnight there.
  EXPECT_EQ(calendarDay(1'772'704'800), "2026-03-05");
  EXPECT_EQ(dateStamp(1'772'704'800), "2026-03-05 · 19:00");
  // This moment is 19,800 seconds, or five and a half hours, after the first. That moves 19:00 to
  // 00:30 on the next local day, although the UTC date has not changed.
  EXPECT_EQ(calendarDay(1'772'724'600), "2026-03-06");
  EXPECT_EQ(dateStamp(1'772'724'600), "2026-03-06 · 00:30");
}

TEST(RecordingText, CopyLookupsFallBackToTheCaptureTextOrToNothing) {
  EXPECT_EQ(recordingWord(kCopy, "no_audio"), "No audio yet.");
  // A code without its own text borrows the "engine_start" one. When the table lacks that as well,
  // as on the next line, the result is empty.
  EXPECT_EQ(recordingWord(kCopy, "already_recording"), "Could not start capture.");
  EXPECT_EQ(recordingWord({}, "anything"), "");
  // The sheet lookup has no such substitute: a missing key gives an empty text, even though
  // "engine_start" is in the table.
  EXPECT_EQ(sheetWord(kCopy, "speakers_title"), "");
  EXPECT_EQ(sheetCount(kCopy, "speakers_count", 12), "Speakers: 12 (12)");
  EXPECT_EQ(sheetCount(kCopy, "missing", 3), "");
}

// Makes a recording with just the facts the rules below read. By default it was processed locally
// and has no skipped segments, so a case names only what differs.
LocalRecording recording(RecordingPhase phase, std::string source = "local",
                         std::int64_t skipped = 0) {
  LocalRecording made;
  made.id = "rec-1";
  made.phase = phase;
  made.processingSource = std::move(source);
  made.skipped = skipped;
  return made;
}

// A run decides first, even for a legacy cloud recording. Without one, the legacy source comes
// before the phase; after that, a saved recording counts as interrupted and one in another phase
// as waiting.
TEST(RecordingText, ProcessingStatusKeyComesFromTheRunElseFromTheRecording) {
  const RunFacts live{"processing_live", std::nullopt, 0.4, true};
  const struct {
    LocalRecording recording;
    std::optional<RunFacts> run;
    const char* key;
  } cases[] = {
      {recording(RecordingPhase::saved), live, "processing_live"},
      {recording(RecordingPhase::saved, "legacyCloud"), live, "processing_live"},
      {recording(RecordingPhase::saved, "legacyCloud"), std::nullopt, "processing_legacy"},
      {recording(RecordingPhase::paused, "legacyCloud"), std::nullopt, "processing_legacy"},
      {recording(RecordingPhase::saved), std::nullopt, "processing_interrupted"},
      {recording(RecordingPhase::paused), std::nullopt, "processing_waiting"},
      {recording(RecordingPhase::recording), std::nullopt, "processing_waiting"},
  };
  for (const auto& c : cases) EXPECT_EQ(processingStatusKey(c.recording, c.run), c.key) << c.key;
}

// Known codes are grouped under three keys. An unlisted code is used as its own key if the copy
// table has it, so there is a text to show. What remains, including an empty or absent code, reads
// as an interruption.
TEST(RecordingText, ProcessingProblemCodesMapToTheirKeys) {
  const struct {
    std::optional<std::string> code;
    const char* key;
  } cases[] = {{"model_missing", "processing_model_required"},
               {"model_not_ready", "processing_model_required"},
               {"local_model_unavailable", "processing_model_required"},
               {"busy", "processing_wait"},
               {"recording_transcription_busy", "processing_wait"},
               {"unsupported", "processing_unavailable"},
               {"recording_unavailable", "processing_unavailable"},
               {"transcription_unavailable", "processing_unavailable"},
               {std::nullopt, "processing_interrupted"},
               // A code of the copy table is its own key; any other is an interruption.
               {"recording_custom_failure", "recording_custom_failure"},
               {"protocol", "processing_interrupted"},
               {"", "processing_interrupted"}};
  for (const auto& c : cases) {
    EXPECT_EQ(processingProblemKey(c.code, kCopy), c.key) << c.code.value_or("(none)");
  }
}

// Percentages are cut after clamping: 0.999 shows 99%, so 100% appears only once the progress has
// reached 1.0. A progress that is not a number counts as none.
TEST(RecordingText, ProgressIsClampedAndFloored) {
  const struct {
    double progress;
    double clamped;
    const char* percent;
  } cases[] = {{0.0, 0.0, "0%"},   {0.999, 0.999, "99%"}, {1.0, 1.0, "100%"},
               {1.7, 1.0, "100%"}, {-0.2, 0.0, "0%"},     {std::nan(""), 0.0, "0%"}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(clampedProgress(c.progress), c.clamped) << c.progress;
    EXPECT_EQ(progressPercent(c.progress), c.percent) << c.progress;
  }
}

// The order of the rules is what matters: paused, a running run, a running summary, then a failed
// run or skipped segments, then complete, and last plain saved. A run that completed with 2
// skipped segments therefore still reads as a retry.
TEST(RecordingText, RowStatusTakesTheFirstRuleThatApplies) {
  const RunFacts running{"processing_live", std::nullopt, 0.5, true};
  // The last field says whether the run is still going. Here it is false and a problem is set,
  // which is what makes this a failed run.
  const RunFacts failed{"processing_interrupted", std::string("timeout"), 0.5, false};
  const RunFacts complete{"processing_complete", std::nullopt, 1, false};
  const struct {
    const char* name;
    LocalRecording recording;
    std::optional<RunFacts> run;
    bool summaryRunning;
    const char* key;
    bool attention;
  } cases[] = {
      {"paused beats a running run", recording(RecordingPhase::paused), running, true, "paused",
       true},
      {"a running run shows its status", recording(RecordingPhase::saved), running, true,
       "processing_live", false},
      {"summary while no run runs", recording(RecordingPhase::saved), complete, true,
       "summary_running", false},
      {"a failed run", recording(RecordingPhase::saved), failed, false, "processing_retry", true},
      {"skipped segments", recording(RecordingPhase::saved, "local", 2), complete, false,
       "processing_retry", true},
      {"complete", recording(RecordingPhase::saved), complete, false, "processing_complete", false},
      {"no run", recording(RecordingPhase::saved), std::nullopt, false, "saved", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rowStatusKey(c.recording, c.run, c.summaryRunning), c.key) << c.name;
    // Attention is judged without the summary flag: it depends on the recording and its run alone.
    EXPECT_EQ(needsAttention(c.recording, c.run), c.attention) << c.name;
  }
}

TEST(RecordingText, OwnerAndSummaryFacts) {
  LocalRecording made = recording(RecordingPhase::saved);
  // A recording tied to no account matches everyone, including a signed-out user.
  EXPECT_TRUE(ownerMatches(made, std::nullopt));
  EXPECT_TRUE(ownerMatches(made, std::string("user-1")));
  made.processingAccount = "user-1";
  // An account alone does not allow a summary; the consent time set further down does.
  EXPECT_FALSE(summaryAllowed(made));
  EXPECT_TRUE(ownerMatches(made, std::string("user-1")));
  // Once an account is recorded, being signed out no longer matches.
  EXPECT_FALSE(ownerMatches(made, std::nullopt));
  // From here the two accounts disagree. "user-1" matched through the processing account a moment
  // ago and now fails, because the owner is the one that counts.
  made.ownerAccount = "user-2";
  // The owner comes before the processing account; ids are compared exactly.
  EXPECT_FALSE(ownerMatches(made, std::string("user-1")));
  EXPECT_FALSE(ownerMatches(made, std::string("User-2")));
  made.processingConsentAt = 1'772'704'800;
  EXPECT_TRUE(summaryAllowed(made));
}

TEST(RecordingText, TemplateFailuresReadAsQuotaOrFailure) {
  const native::SettingsCopy copy;
  EXPECT_EQ(templateFailureText(copy, "daily_quota"), copy.text("tpl_quota"));
  EXPECT_EQ(templateFailureText(copy, "device_quota"), copy.text("tpl_quota"));
  EXPECT_EQ(templateFailureText(copy, "network"), copy.text("tpl_failed"));
  // Without this check the comparisons above would also pass if both keys gave the same text, or
  // none.
  EXPECT_NE(copy.text("tpl_quota"), copy.text("tpl_failed"));
}

// Can build both forms of a workspace without departments: with withList false the key is missing,
// otherwise it holds an empty list. The selection rules have to treat the two alike.
Value::Map workspace(const std::string& id, std::vector<std::string> departments = {},
                     bool withList = true) {
  Value::Map made{{"id", Value(id)}, {"name", Value("Name " + id)}};
  if (!withList) return made;
  Value::List list;
  for (const auto& department : departments)
    list.push_back(Value::map({{"id", department}, {"name", "Dept " + department}}));
  made["departments"] = Value(std::move(list));
  return made;
}

// A single workspace is taken whatever the candidate says, so "org-9" still gives "org-1". Among
// several, the candidate must match an id exactly, and a department counts only if it belongs to
// the chosen workspace.
TEST(RecordingText, WorkspaceChoice) {
  const Workspaces none;
  const Workspaces single{workspace("org-1", {}, false)};
  const Workspaces singleEmpty{workspace("org-1")};
  const Workspaces singleWithDepartments{workspace("org-1", {"dept-1", "dept-2"})};
  const Workspaces several{workspace("org-1", {"dept-1"}), workspace("org-2", {"dept-2"})};
  // An id of another type is absent.
  const Workspaces oddId{Value::Map{{"id", Value(7)}, {"name", Value("Seven")}}};
  using Id = std::optional<std::string>;
  const struct {
    const char* name;
    // A reference to one of the lists above, which must therefore stay alive as long as the table.
    const Workspaces& list;
    Id candidateOrg;
    // Set only when there is exactly one workspace and it has no departments.
    Id personal;
    Id org;
    Id candidateDept;
    Id dept;
  } cases[] = {
      {"no workspaces", none, "org-1", {}, {}, "dept-1", {}},
      {"one without departments", single, {}, "org-1", "org-1", {}, {}},
      {"one with an empty list", singleEmpty, "org-9", "org-1", "org-1", "dept-1", {}},
      {"one with departments", singleWithDepartments, {}, {}, "org-1", "dept-2", "dept-2"},
      {"several, none picked", several, {}, {}, {}, "dept-1", {}},
      {"several, one picked", several, "org-2", {}, "org-2", "dept-2", "dept-2"},
      {"a department of the other workspace", several, "org-2", {}, "org-2", "dept-1", {}},
      {"ids compared exactly", several, "ORG-1", {}, {}, {}, {}},
      {"an id of another type", oddId, {}, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(personalWorkspace(c.list), c.personal) << c.name;
    const Id org = selectedOrg(c.list, c.candidateOrg);
    EXPECT_EQ(org, c.org) << c.name;
    // The department is looked up in the organisation just selected, not in the candidate. With
    // "org-2" selected, "dept-1" is dropped because it belongs to "org-1".
    EXPECT_EQ(selectedDept(c.list, org, c.candidateDept), c.dept) << c.name;
  }
}

SpeakerSnapshot snapshot(std::string status, bool identified, std::int64_t count,
                         std::optional<std::string> problem = std::nullopt) {
  SpeakerSnapshot made;
  made.status = std::move(status);
  made.identified = identified;
  made.speakerCount = count;
  made.problem = std::move(problem);
  return made;
}

// A known problem comes first, then a failed status, even if speakers were identified earlier. The
// count is shown for a complete, identified result, and zero has its own text. "protocol" has no
// label, so the status decides, and "complete" without identification reads as ready.
TEST(RecordingText, SpeakerStatusLabel) {
  const struct {
    const char* name;
    SpeakerSnapshot snapshot;
    // Carried by each case so that the last one can pass an empty table and expect an empty label
    // instead of a raw key.
    RecordingCopy copy;
    const char* label;
  } cases[] = {
      {"three speakers", snapshot("complete", true, 3), kCopy, "Speakers: 3 (3)"},
      {"no speakers", snapshot("complete", true, 0), kCopy, "No speakers."},
      {"identified but failed later", snapshot("failed", true, 3), kCopy, "Failed."},
      {"a known problem", snapshot("complete", true, 3, "too_long"), kCopy, "Too long."},
      {"cancelled", snapshot("ready", false, 0, "cancelled"), kCopy, "Stopped."},
      {"account changed", snapshot("ready", false, 0, "account_changed"), kCopy,
       "Account changed."},
      {"protocol is labelled by status", snapshot("processing", false, 0, "protocol"), kCopy,
       "Identifying…"},
      {"an unknown status reads as ready", snapshot("complete", false, 0), kCopy, "Ready."},
      {"a missing key is empty", snapshot("waiting", false, 0), kCopy, ""},
      {"no copy at all", snapshot("complete", true, 3), {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(speakerStatusLabel(c.snapshot, c.copy), c.label) << c.name;
}

// The limit of 2700 seconds is itself still allowed; 2700.5 is already too long. An unknown length
// or one that is not a number adds no problem, since nothing shows that the limit was passed.
TEST(RecordingText, SpeakerBoundMarksLongRecordingsOnly) {
  const SpeakerSnapshot ready = snapshot("ready", false, 0);
  const struct {
    std::optional<double> seconds;
    std::optional<std::string> problem;
  } cases[] = {{std::nullopt, std::nullopt},
               {2'700, std::nullopt},
               {2'700.5, "too_long"},
               {2'701, "too_long"},
               {std::nan(""), std::nullopt}};
  for (const auto& c : cases) {
    const SpeakerSnapshot bounded = boundedSpeakerSnapshot(ready, c.seconds);
    EXPECT_EQ(bounded.problem, c.problem) << c.seconds.value_or(-1);
    // The bound adds a problem but leaves the status as it was.
    EXPECT_EQ(bounded.status, "ready");
  }
}

// The number at the end of the label wins over the position: "spk-12" in first place is speaker
// 12, and a bare "7" is speaker 7. Labels without a usable number, such as "spk-x" in third place,
// take their position.
TEST(RecordingText, SpeakerNumbers) {
  const struct {
    const char* label;
    std::int64_t position;
    std::int64_t number;
  } cases[] = {{"spk-1", 5, 1}, {"spk-12", 1, 12}, {"spk-x", 3, 3}, {"spk-", 2, 2}, {"7", 1, 7}};
  for (const auto& c : cases) EXPECT_EQ(speakerNumber(c.label, c.position), c.number) << c.label;
}

}  // namespace
}  // namespace quendrile::screens::recordings
