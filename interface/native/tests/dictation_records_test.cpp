/*
 * Checks how the records decode channel maps: which members have defaults, which wrong types are
 * refused, how numbers are converted, and what the helper methods derive from the decoded values.
 * Each test feeds maps straight to a record's fromJson, with no channel or fixture between.
 * Strictness differs by member and by record, so the tables set accepted and refused values side
 * by side.
 */
#include "interface/native/dictation_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "interface/native/decode_errors.h"

namespace quendrile::native {
namespace {

using channel::Value;

// An empty map must equal a default-constructed record, which ties the decoder's defaults to those
// of the type itself.
TEST(DictationStateRecord, DecodesEveryMemberWithItsDefault) {
  EXPECT_EQ(DictationState::fromJson(Value::map({})), DictationState());
  const DictationState full = DictationState::fromJson(Value::map({
      {"state", "finished"},
      {"text", "Hello."},
      {"raw", "um hello"},
      {"outcome", "inserted"},
      {"reason", Value()},
      {"message", "m"},
      {"polish", "degraded_timeout"},
      {"snippetFired", Value::list({3, 4.9, -2.5})},
      {"route", "local_fallback"},
      {"undoable", true},
      {"capped", true},
      {"canRetry", true},
  }));
  EXPECT_EQ(full.text, "Hello.");
  EXPECT_EQ(full.raw, "um hello");
  EXPECT_EQ(full.outcome, "inserted");
  EXPECT_EQ(full.reason, std::nullopt);
  EXPECT_EQ(full.message, "m");
  // Fractions are cut toward zero: 4.9 gives 4 and -2.5 gives -2, where rounding down would give
  // -3.
  EXPECT_EQ(full.snippetFired, (std::vector<std::int64_t>{3, 4, -2}));
  EXPECT_TRUE(full.undoable);
  EXPECT_TRUE(full.capped);
  EXPECT_TRUE(full.canRetry);
  // The word was "degraded_timeout", so the test accepts more than the bare word "degraded".
  EXPECT_TRUE(full.polishDegraded());
  EXPECT_TRUE(full.sttDegraded());
  EXPECT_TRUE(full.isTerminal());
}

TEST(DictationStateRecord, StateTests) {
  struct Case {
    const char* state;
    bool listening, command, terminal;
  };
  // The two command states are terminal as well, so a caller that treats commands differently has
  // to ask isCommand() first. Idle is not terminal, though nothing is running.
  const Case cases[] = {
      {"idle", false, false, false},       {"listening", true, false, false},
      {"processing", false, false, false}, {"finished", false, false, true},
      {"refused", false, false, true},     {"failed", false, false, true},
      {"commandRan", false, true, true},   {"commandRefused", false, true, true},
  };
  for (const Case& c : cases) {
    const auto state = DictationState::fromJson(Value::map({{"state", c.state}}));
    EXPECT_EQ(state.isListening(), c.listening) << c.state;
    EXPECT_EQ(state.isCommand(), c.command) << c.state;
    EXPECT_EQ(state.isTerminal(), c.terminal) << c.state;
  }
  // The word has to begin with "degraded": "not degraded" contains it and still counts as fine, as
  // do "ok" and null.
  const std::pair<Value, bool> polish[] = {
      {Value(), false}, {"ok", false}, {"degraded", true}, {"not degraded", false}};
  for (const auto& [word, degraded] : polish) {
    EXPECT_EQ(DictationState::fromJson(Value::map({{"polish", word}})).polishDegraded(), degraded)
        << channel::describe(word);
  }
  EXPECT_FALSE(DictationState::fromJson(Value::map({{"route", "cloud"}})).sttDegraded());
}

TEST(NativeStatusRecord, DefaultsValidationAndEmptyClaim) {
  EXPECT_EQ(NativeStatus::fromJson(Value::map({})), NativeStatus());
  // An explicit null for `ready` is accepted like a missing member, while the text "yes" for it is
  // refused further down.
  const NativeStatus status = NativeStatus::fromJson(Value::map({
      {"accessibility", "working"},
      {"microphone", 3},
      {"modelSizeMB", 547},
      {"fnKeyClaim", ""},
      {"keyboardSeesFn", false},
      {"inputSourceCount", 2.7},
      {"ready", Value()},
      {"coreVersion", "1.0"},
  }));
  EXPECT_EQ(status.accessibility, "working");
  // The two defaults are spelled differently, and each must keep its own form.
  EXPECT_EQ(status.inputMonitoring, "notDetermined");
  EXPECT_EQ(status.fullAccess, "not_determined");
  EXPECT_EQ(status.microphone, 3);
  EXPECT_EQ(status.modelSizeMB, 547);
  EXPECT_EQ(status.fnKeyClaim, std::nullopt) << "an empty claim is none";
  EXPECT_EQ(status.keyboardSeesFn, false);
  // 2.7 is cut to 2. This count accepts a fraction, whereas `microphone` refuses even 3.0.
  EXPECT_EQ(status.inputSourceCount, 2);
  EXPECT_EQ(NativeStatus::fromJson(Value::map({{"fnKeyClaim", "emoji"}})).fnKeyClaim, "emoji");
  EXPECT_EQ(status.launchAtLoginRefusal, std::nullopt);
  EXPECT_EQ(NativeStatus::fromJson(Value::map({{"launchAtLoginRefusal", "build_tree"}}))
                .launchAtLoginRefusal,
            "build_tree");

  // One bad member is enough to refuse the record, optional ones included. The last value is no
  // map at all and must fail in the same way.
  const Value wrong[] = {
      Value::map({{"microphone", 3.0}}),
      Value::map({{"modelSizeMB", "547"}}),
      Value::map({{"ready", "yes"}}),
      Value::map({{"coreVersion", 1}}),
      Value::map({{"language", true}}),
      Value::map({{"modelPresent", 1}}),
      Value::map({{"inputSourceCount", "2"}}),
      Value::map({{"accessibility", false}}),
      Value::map({{"launchAtLoginRefusal", true}}),
      Value("status"),
  };
  for (const Value& value : wrong) {
    EXPECT_THROW(NativeStatus::fromJson(value), TypeError) << channel::describe(value);
  }
}

TEST(RecordingRecords, EventsAndResults) {
  EXPECT_EQ(RecordingEvent::fromJson(Value::map({})), RecordingEvent());
  // One flat record serves all kinds of event, so members that belong to different kinds can be
  // decoded together; `kind` does not limit which ones are read.
  const RecordingEvent ended = RecordingEvent::fromJson(Value::map({
      {"kind", "playbackEnded"},
      {"playbackId", "rec-1"},
      {"playbackToken", "t"},
      {"reason", "finished"},
      {"index", 3},
      {"path", "/c.m4a"},
      {"enabled", true},
      {"seconds", 1.5},
  }));
  EXPECT_EQ(ended.kind, "playbackEnded");
  EXPECT_EQ(ended.playbackId, "rec-1");
  EXPECT_EQ(ended.playbackToken, "t");
  EXPECT_EQ(ended.reason, "finished");
  // The level arrives as the integer 2 and is read as 2.0, so a whole number from the native side
  // is no type error.
  const RecordingEvent level =
      RecordingEvent::fromJson(Value::map({{"kind", "level"}, {"mic", 2}, {"source", "mic"}}));
  EXPECT_EQ(level.mic, 2.0);
  EXPECT_EQ(level.source, "mic");

  // Numbers and booleans do not stand in for each other: 0 is refused for `enabled`, and true for
  // `system`.
  const Value wrongEvents[] = {Value::map({{"index", "3"}}), Value::map({{"path", 1}}),
                               Value::map({{"enabled", 0}}), Value::map({{"system", true}})};
  for (const Value& value : wrongEvents) {
    EXPECT_THROW(RecordingEvent::fromJson(value), TypeError) << channel::describe(value);
  }

  EXPECT_EQ(RecordingResult::fromJson(Value::map({})).durationSeconds, 0.0);
  EXPECT_EQ(RecordingResult::fromJson(Value::map({{"durationSeconds", 59}})).durationSeconds, 59.0);
  // A member other than the duration is still type-checked, even when the duration itself is
  // missing.
  EXPECT_THROW(RecordingResult::fromJson(Value::map({{"chunks", "a"}})), TypeError);
  EXPECT_THROW(RecordingResult::fromJson(Value::map({{"aec", "on"}})), TypeError);
}

TEST(LocalAsrStatusRecord, ReadsLeniently) {
  struct Case {
    Value answer;
    LocalAsrStatus expected;
    // The expected qwenReady(), which the rows show to depend on the model and the problem but not
    // on the selected engine.
    bool qwenReady;
  };
  const auto status = [](bool supported, LocalAsrEngine selected, LocalModelState state,
                         std::optional<std::string> problem) {
    return LocalAsrStatus{supported, selected, state, std::move(problem)};
  };
  // A wrong type or an unknown name falls back without an error: the text "true" gives false,
  // "QWEN" gives whisper, and 1 gives absent. With a ready model, the problem "busy" leaves
  // qwenReady() true, while "helper_failed" and "helper_unavailable" make it false.
  const Case cases[] = {
      {Value::map({}), status(false, LocalAsrEngine::whisper, LocalModelState::absent, {}), false},
      {Value::map({{"supported", "true"}, {"selected", "QWEN"}, {"qwenModelState", 1}}),
       status(false, LocalAsrEngine::whisper, LocalModelState::absent, {}), false},
      {Value::map({{"supported", true}, {"selected", "qwen"}, {"qwenModelState", "ready"}}),
       status(true, LocalAsrEngine::qwen, LocalModelState::ready, {}), true},
      {Value::map({{"supported", true}, {"qwenModelState", "ready"}, {"problem", "busy"}}),
       status(true, LocalAsrEngine::whisper, LocalModelState::ready, "busy"), true},
      {Value::map({{"supported", true}, {"qwenModelState", "ready"}, {"problem", "helper_failed"}}),
       status(true, LocalAsrEngine::whisper, LocalModelState::ready, "helper_failed"), false},
      {Value::map(
           {{"supported", true}, {"qwenModelState", "ready"}, {"problem", "helper_unavailable"}}),
       status(true, LocalAsrEngine::whisper, LocalModelState::ready, "helper_unavailable"), false},
      {Value::map({{"supported", true}, {"qwenModelState", "invalid"}}),
       status(true, LocalAsrEngine::whisper, LocalModelState::invalid, {}), false},
  };
  for (const Case& c : cases) {
    const LocalAsrStatus decoded = LocalAsrStatus::fromJson(c.answer);
    EXPECT_EQ(decoded, c.expected) << channel::describe(c.answer);
    EXPECT_EQ(decoded.qwenReady(), c.qwenReady) << channel::describe(c.answer);
  }
  // The leniency ends here: these three members throw on a wrong type.
  EXPECT_THROW(LocalAsrStatus::fromJson(Value::map({{"problem", 1}})), TypeError);
  EXPECT_THROW(LocalAsrStatus::fromJson(Value::map({{"qwenModelBytes", "1"}})), TypeError);
  EXPECT_THROW(LocalAsrStatus::fromJson(Value::map({{"qwenModelVersion", 2}})), TypeError);
}

TEST(LocalModelProgressRecord, CountsAndFraction) {
  struct Case {
    Value answer;
    std::int64_t received, total;
    std::optional<double> fraction;
  };
  // Far above the largest std::int64_t, about 9.2e18, so the count must be clamped; converting
  // such a double directly is undefined behaviour in C++.
  const double huge = 1e30;
  // Counts are cut to integers before dividing: 10.9 of 20.2 becomes 10 of 20, so 0.5. Negative
  // counts become 0, and a total of 0 gives no fraction. 300 of 200 keeps both counts but caps the
  // fraction at 1.0.
  const Case cases[] = {
      {Value::map({}), 0, 0, std::nullopt},
      {Value::map({{"receivedBytes", 50}, {"totalBytes", 200}}), 50, 200, 0.25},
      {Value::map({{"receivedBytes", 10.9}, {"totalBytes", 20.2}}), 10, 20, 0.5},
      {Value::map({{"receivedBytes", -5}, {"totalBytes", 10}}), 0, 10, 0.0},
      {Value::map({{"receivedBytes", 300}, {"totalBytes", 200}}), 300, 200, 1.0},
      {Value::map({{"receivedBytes", 5}, {"totalBytes", -1}}), 5, 0, std::nullopt},
      {Value::map({{"receivedBytes", huge}, {"totalBytes", 1}}),
       std::numeric_limits<std::int64_t>::max(), 1, 1.0},
  };
  for (const Case& c : cases) {
    const LocalModelProgress progress = LocalModelProgress::fromJson(c.answer);
    EXPECT_EQ(progress.receivedBytes, c.received) << channel::describe(c.answer);
    EXPECT_EQ(progress.totalBytes, c.total) << channel::describe(c.answer);
    EXPECT_EQ(progress.fraction(), c.fraction) << channel::describe(c.answer);
  }
}

TEST(EngineNames, AreTheWireValues) {
  EXPECT_EQ(names::of(LocalAsrEngine::whisper), "whisper");
  EXPECT_EQ(names::of(LocalAsrEngine::qwen), "qwen");
  // The lookup is case-sensitive, which is why "QWEN" fell back to whisper in the status test
  // above.
  EXPECT_EQ(names::find<LocalAsrEngine>("Qwen"), std::nullopt);
}

}  // namespace
}  // namespace quendrile::native
