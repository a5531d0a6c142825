/*
 * Checks what DictationChannel puts on the wire and what its caller gets back for a good answer, a
 * null, a value of another type, a platform error or no handler at all. The bulk of the methods
 * share one table, methodCases(), where valued() and asValue() turn typed results into channel
 * Values so that a single loop can compare them. A test scripts `native`, installs it on the
 * messenger's shell side, runs calls through the client and then reads native.calls. The direct
 * recording methods at the end let errors through, except startRecording, which turns them into
 * codes.
 */
#include "interface/native/dictation_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "interface/native/decode_errors.h"
#include "interface/native/tests/channel_fixture.h"
#include "platform/channel/dictation_arguments.h"

namespace quendrile::native {
namespace {

using channel::Reply;
using channel::Value;
using testing::ChannelFixture;

// Results of every type as channel values, so one table holds every method.
Value asValue(bool value) { return Value(value); }
// Pass typed values to this overload set, not literals: a string literal would pick the bool
// overload, because pointer to bool is a standard conversion and beats the one to std::string, and
// a plain int would be ambiguous between bool and std::int64_t.
Value asValue(std::int64_t value) { return Value(value); }
Value asValue(const std::string& value) { return Value(value); }
Value asValue(const Value::Map& value) { return Value(value); }
Value asValue(const std::vector<std::string>& values) {
  Value::List list;
  for (const std::string& value : values) list.emplace_back(value);
  return Value(list);
}
Value asValue(const LastDictationApp& app) {
  return Value::map({{"bundleId", app.bundleId}, {"label", app.label}});
}
// Only these three members take part in a comparison. A row that needs another one must add it
// both here and in its expected map, because maps are compared whole.
Value asValue(const NativeStatus& status) {
  return Value::map({{"accessibility", status.accessibility},
                     {"microphone", status.microphone},
                     {"modelPresent", status.modelPresent}});
}
// The state comes out as `modelState`, though the native answer calls it `qwenModelState`. An
// answer handed through undecoded would therefore fail the asrStatus row.
Value asValue(const LocalAsrStatus& status) {
  return Value::map({{"supported", status.supported},
                     {"selected", names::of(status.selected)},
                     {"modelState", names::of(status.modelState)}});
}
// The duration stands for the whole result, which is enough to give stopRecording the common Value
// type in the error table; the decoding test looks at the typed result instead.
Value asValue(const RecordingResult& result) { return Value(result.durationSeconds); }
// An empty optional becomes a null Value, just like a method without a result. Keep this template
// below the other overloads: for std types such as std::string, the inner call finds only the
// asValue functions declared before this point.
template <class T>
Value asValue(const std::optional<T>& value) {
  return value ? asValue(*value) : Value();
}

// The task is taken by value, so it lives in this coroutine's frame until the await ends. An
// exception from the awaited task leaves through the returned one, which lets the error tests
// catch the client's own exception type.
template <class T>
QCoro::Task<Value> valued(QCoro::Task<T> task) {
  co_return asValue(co_await std::move(task));
}
// Awaiting a task without a result gives void, which asValue cannot take, so the null is returned
// by hand. The template above matches Task<> too, but a non-template function wins the overload
// choice.
QCoro::Task<Value> valued(QCoro::Task<> task) {
  co_await std::move(task);
  co_return Value();
}

using Call = std::function<QCoro::Task<Value>(DictationChannel&)>;

// Rows are filled by position and the last four fields share one type, so two swapped values still
// compile. The setInputDevice row, for instance, reads: the device map as sent, "system" as
// fallback, "dock" as answer and "dock" as answered.
struct MethodCase {
  const char* method;  // the channel method
  Call call;           // the client's call
  // Null for a method that sends no arguments, otherwise the complete map, so that an extra member
  // fails the comparison as surely as a missing one.
  Value sent;          // the arguments it sends
  Value fallback;      // the result with no native handler (and on a platform error, unless
                       // the method passes errors on)
  Value answer;        // a native answer
  Value answered;      // the result for that answer
};

// Builds a new table on each call. A range-for over the result keeps that temporary alive until
// the loop ends and no longer, so nothing that outlives the loop may refer to a row.
std::vector<MethodCase> methodCases() {
  // Serves both as "no arguments" and as a null answer or result.
  const Value none;
  // The parameter type is spelled out because a braced list cannot be deduced for an auto
  // parameter, and the rows below pass nested braces.
  const auto map = [](std::initializer_list<std::pair<const std::string, Value>> entries) {
    return Value::map(entries);
  };
  // Where a method has a result, its answer decodes to something other than the fallback:
  // setInsertion falls back to true and is answered false, setVocabulary falls back to 0 and is
  // answered 2. With equal values, a client that ignored the answer would still pass. Methods
  // without a result have null in all three places.
  return {
      {"activate",
       [](DictationChannel& c) {
         // Only two options are set; the others must be absent from the sent map, not present as
         // null.
         ActivationOptions options;
         options.language = "ko";
         options.cancelKey = "none";
         return valued(c.activate("qwen", options));
       },
       map({{"localAsrEngine", "qwen"}, {"language", "ko"}, {"cancelKey", "none"}}), false, true,
       true},
      {"setMenu",
       [](DictationChannel& c) {
         // Each language travels as one string with its bar, unsplit, and the list keeps the given
         // order.
         return valued(c.setMenu({{"open", "Open"}, {"live_ready", "Ready"}}, "en",
                                 {"auto|Detect", "en|English"}, "polish"));
       },
       map({{"copy", map({{"open", "Open"}, {"live_ready", "Ready"}})},
            {"languages", Value::list({"auto|Detect", "en|English"})},
            {"language", "en"},
            {"processing", "polish"}}),
       false, true, true},
      {"setHotkey", [](DictationChannel& c) { return valued(c.setHotkey("RightAlt")); },
       map({{"hotkey", "RightAlt"}}), false, true, true},
      {"setQuicknoteHotkey",
       [](DictationChannel& c) { return valued(c.setQuicknoteHotkey("Control+Space")); },
       map({{"hotkey", "Control+Space"}}), false, true, true},
      {"setTrigger", [](DictationChannel& c) { return valued(c.setTrigger("toggle")); },
       map({{"trigger", "toggle"}}), false, true, true},
      {"setCancelKey", [](DictationChannel& c) { return valued(c.setCancelKey("escape")); },
       map({{"cancelKey", "escape"}}), false, true, true},
      {"setLanguage", [](DictationChannel& c) { return valued(c.setLanguage("ja")); },
       map({{"language", "ja"}}), false, true, true},
      {"setProcessing",
       [](DictationChannel& c) {
         // The two rule strings travel unparsed, as `appContext` and `tone`. The fallback is null
         // and not a mode, so a caller can tell that no answer came.
         return valued(c.setProcessing("polish", "com.a=chat;com.b=email", "chat=casual"));
       },
       map({{"mode", "polish"}, {"appContext", "com.a=chat;com.b=email"}, {"tone", "chat=casual"}}),
       none, "polish", "polish"},
      {"setInsertion", [](DictationChannel& c) { return valued(c.setInsertion("clipboard")); },
       map({{"mode", "clipboard"}}), true, false, false},
      {"setInputDevice",
       [](DictationChannel& c) {
         // The result is the native side's word and not an echo of the request: "usb-mic" is asked
         // for, "dock" is answered, and "dock" is what the caller must get.
         return valued(c.setInputDevice("usb-mic", {"usb-old", "dock"}));
       },
       map({{"device", "usb-mic"}, {"fallbacks", Value::list({"usb-old", "dock"})}}), "system",
       "dock", "dock"},
      {"setSoundFeedback", [](DictationChannel& c) { return valued(c.setSoundFeedback(true)); },
       channel::dictation::kSetSoundFeedback.arguments(true), false, true, true},
      {"setVoiceBar", [](DictationChannel& c) { return valued(c.setVoiceBar(false)); },
       channel::dictation::kSetVoiceBar.arguments(false), none, none, none},
      {"setHistoryCapture", [](DictationChannel& c) { return valued(c.setHistoryCapture(true)); },
       channel::dictation::kSetHistoryCapture.arguments(true), none, none, none},
      {"setVocabulary",
       [](DictationChannel& c) {
         // The result is the native side's count, here 2. The second term is not ASCII and must
         // arrive unchanged.
         return valued(c.setVocabulary({"Quendrile", "서울"}));
       },
       map({{"terms", Value::list({"Quendrile", "서울"})}}), 0, 2, 2},
      {"setReplacements",
       [](DictationChannel& c) {
         // The pairs must keep the caller's order, "kwen" before "a". A container sorted by key
         // would put "a" first and fail this row.
         return valued(c.setReplacements({{"kwen", "Quen"}, {"a", "b"}}));
       },
       map({{"pairs", Value::list({map({{"from", "kwen"}, {"to", "Quen"}}),
                                   map({{"from", "a"}, {"to", "b"}})})}}),
       0, 2, 2},
      {"setSnippets",
       [](DictationChannel& c) {
         // The rule is given by position and sent by name: 7 becomes `id`, and the two texts
         // become `trigger` and `body`, in that order.
         return valued(c.setSnippets({{7, "my address", "1 Road"}}));
       },
       map({{"rules",
             Value::list({map({{"id", 7}, {"trigger", "my address"}, {"body", "1 Road"}})})}}),
       0, 1, 1},
      {"setStt", [](DictationChannel& c) { return valued(c.setStt("tok", "https://relay")); },
       map({{"url", "https://relay"}, {"token", "tok"}}), false, true, true},
      {"setPolish", [](DictationChannel& c) { return valued(c.setPolish("tok")); },
       map({{"url", "https://relay.example"}, {"token", "tok"}, {"preset", "prompt"}}), false, true,
       true},
      {"setKeyboardCopy",
       [](DictationChannel& c) {
         // The expected arguments come from the shared channel::dictation helper, as in the rows
         // that use its k-constants. These rows check that the client agrees with the helper; they
         // do not spell out the member names.
         return valued(c.setKeyboardCopy({{"qd.a", "A"}}));
       },
       channel::dictation::SetKeyboardCopy::arguments({{"qd.a", "A"}}), none, none, none},
      {"setLaunchAtLogin", [](DictationChannel& c) { return valued(c.setLaunchAtLogin(true)); },
       channel::dictation::kSetLaunchAtLogin.arguments(true), none, false, false},
      {"launchAtLogin", [](DictationChannel& c) { return valued(c.launchAtLogin()); }, none, none,
       true, true},
      {"setAsrEngine",
       [](DictationChannel& c) { return valued(c.setAsrEngine(LocalAsrEngine::qwen)); },
       map({{"engine", "qwen"}}), false, true, true},
      {"asrStatus", [](DictationChannel& c) { return valued(c.asrStatus()); }, none, none,
       map({{"supported", true}, {"selected", "qwen"}, {"qwenModelState", "invalid"}}),
       map({{"supported", true}, {"selected", "qwen"}, {"modelState", "invalid"}})},
      {"installQwenModel", [](DictationChannel& c) { return valued(c.installQwenModel()); }, none,
       false, true, true},
      {"cancelQwenModelInstall",
       [](DictationChannel& c) { return valued(c.cancelQwenModelInstall()); }, none, none, none,
       none},
      {"removeQwenModel", [](DictationChannel& c) { return valued(c.removeQwenModel()); }, none,
       false, true, true},
      {"status", [](DictationChannel& c) { return valued(c.status()); }, none, none,
       map({{"accessibility", "working"}, {"microphone", 3}, {"modelPresent", true}}),
       map({{"accessibility", "working"}, {"microphone", 3}, {"modelPresent", true}})},
      {"lastDictationApp", [](DictationChannel& c) { return valued(c.lastDictationApp()); }, none,
       none, map({{"bundleId", "com.x"}, {"label", "X"}}),
       map({{"bundleId", "com.x"}, {"label", "X"}})},
      {"inputDevices", [](DictationChannel& c) { return valued(c.inputDevices()); }, none,
       Value::list({}), Value::list({"Built-in", 3, "USB", Value()}),
       Value::list({"Built-in", "USB"})},
      {"secureFieldDiagnostics",
       [](DictationChannel& c) { return valued(c.secureFieldDiagnostics()); }, none, none,
       map({{"app", "com.x"}, {"secureEventInput", false}}),
       map({{"app", "com.x"}, {"secureEventInput", false}})},
      {"dataDirectory", [](DictationChannel& c) { return valued(c.dataDirectory()); }, none, none,
       "/home/u/.quendrile", "/home/u/.quendrile"},
      {"retryHotkey", [](DictationChannel& c) { return valued(c.retryHotkey()); }, none, false,
       true, true},
      {"undoPolish", [](DictationChannel& c) { return valued(c.undoPolish()); }, none, false, true,
       true},
      {"retryLast", [](DictationChannel& c) { return valued(c.retryLast()); }, none, false, true,
       true},
      {"acknowledge", [](DictationChannel& c) { return valued(c.acknowledge()); }, none, none, none,
       none},
      {"requestMicrophone", [](DictationChannel& c) { return valued(c.requestMicrophone()); }, none,
       false, true, true},
      {"requestInputMonitoring",
       [](DictationChannel& c) { return valued(c.requestInputMonitoring()); }, none, false, true,
       true},
      {"openSettings", [](DictationChannel& c) { return valued(c.openSettings("microphone")); },
       map({{"pane", "microphone"}}), false, true, true},
      {"relaunch", [](DictationChannel& c) { return valued(c.relaunch()); }, none, false, true,
       true},
      {"openURL", [](DictationChannel& c) { return valued(c.openURL("https://x.test/")); },
       map({{"url", "https://x.test/"}}), false, true, true},
      {"openMail", [](DictationChannel& c) { return valued(c.openMail("mailto:a@x.test")); },
       map({{"url", "mailto:a@x.test"}}), false, true, true},
      {"openBackup", [](DictationChannel& c) { return valued(c.openBackup()); }, none, none,
       "{\"format\":\"quendrile.backup\"}", "{\"format\":\"quendrile.backup\"}"},
      {"saveBackup", [](DictationChannel& c) { return valued(c.saveBackup("backup.json", "{}")); },
       map({{"text", "{}"}, {"name", "backup.json"}}), none, false, false},
      {"recordingSupported", [](DictationChannel& c) { return valued(c.recordingSupported()); },
       none, false, true, true},
      {"recordingTranscriptionStatus",
       [](DictationChannel& c) { return valued(c.localRecordingTranscriptionReady()); }, none,
       false, map({{"ready", true}}), true},
      {"recordingDiarizationStatus",
       [](DictationChannel& c) { return valued(c.recordingDiarizationReady()); }, none, false,
       map({{"available", true}}), true},
      {"revealRecording", [](DictationChannel& c) { return valued(c.revealRecording("/r/a.m4a")); },
       map({{"path", "/r/a.m4a"}}), none, none, none},
      {"playRecording",
       [](DictationChannel& c) { return valued(c.playRecording("/r/a.m4a", "rec-1", "t-9")); },
       map({{"path", "/r/a.m4a"}, {"id", "rec-1"}, {"token", "t-9"}}), false, true, true},
      {"stopRecordingPlayback",
       [](DictationChannel& c) { return valued(c.stopRecordingPlayback()); }, none, none, none,
       none},
  };
}

class DictationChannelTest : public ChannelFixture {
 protected:
  // The messenger belongs to the base class, so it has to be ready when the ChannelFixture
  // constructor ends; filling it in SetUp would be too late for this initializer. The second
  // argument is the address that setPolish must send as `url`, while setStt sends the one passed
  // to it.
  DictationChannel client{messenger->interface(), "https://relay.example"};

  // The tests count on run() to give back the task's value or to rethrow what the task failed
  // with.
  Value runCall(const Call& call) { return run(call(client)); }
};

// Nothing is installed on the shell side, so the calls meet a channel without a handler.
// revealRecording gives its default here like the rest; only a platform error sets it apart.
TEST_F(DictationChannelTest, EveryMethodAnswersItsDefaultWithoutAHandler) {
  for (const MethodCase& c : methodCases()) {
    EXPECT_EQ(runCall(c.call), c.fallback) << c.method;
  }
}

// Reveal alone lets a platform error reach its caller: the user hears that nothing was shown.
TEST_F(DictationChannelTest, EveryMethodButRevealAnswersItsDefaultOnAPlatformError) {
  // No answer is set for a single method, so this catch-all reply is what the calls receive.
  native.otherwise = Reply::error("failed", "the native side failed");
  native.install(messenger->shell(), DictationChannel::channelName);
  for (const MethodCase& c : methodCases()) {
    // Converted to std::string because == between two char pointers would compare addresses and
    // not text.
    if (std::string(c.method) == "revealRecording") {
      try {
        runCall(c.call);
        // Without this line, a revealRecording that returned normally would pass unnoticed.
        ADD_FAILURE() << c.method << " did not fail";
      } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), "failed");
        EXPECT_EQ(error.message(), "the native side failed");
      }
      continue;
    }
    EXPECT_EQ(runCall(c.call), c.fallback) << c.method;
  }
  // Shows that the calls did reach the native side, one per row, so the defaults above come from
  // handling the error and not from a call that was never sent.
  EXPECT_EQ(native.calls.size(), methodCases().size());
}

TEST_F(DictationChannelTest, EveryMethodSendsItsArgumentsAndDecodesTheAnswer) {
  native.install(messenger->shell(), DictationChannel::channelName);
  for (const MethodCase& c : methodCases()) {
    // Drops the previous row's call, so that the size check and index 0 below speak of this row
    // alone.
    native.calls.clear();
    // The answer is copied into the lambda because native.answers outlives the loop, while `c`
    // refers to a row of the temporary table.
    native.answers[c.method] = [answer = c.answer](const Value&) { return Reply(answer); };
    EXPECT_EQ(runCall(c.call), c.answered) << c.method;
    // Must be an ASSERT: the next lines index calls[0], which would be out of range if nothing was
    // sent.
    ASSERT_EQ(native.calls.size(), 1u) << c.method;
    EXPECT_EQ(native.calls[0].method, c.method);
    EXPECT_EQ(native.calls[0].arguments, c.sent) << c.method;
  }
}

// A null counts as no answer: setInsertion gives true, setInputDevice gives "system", and optional
// results are empty. revealRecording needs no special case, since a null reply is still a success.
TEST_F(DictationChannelTest, ANullAnswerGivesTheDefault) {
  native.otherwise = Reply::success();
  native.install(messenger->shell(), DictationChannel::channelName);
  for (const MethodCase& c : methodCases()) {
    EXPECT_EQ(runCall(c.call), c.fallback) << c.method;
  }
}

// Unlike a null, a value of the wrong type is not replaced by the default: the call throws, so a
// mismatch between the two sides shows up.
TEST_F(DictationChannelTest, AnAnswerOfAnotherTypeFails) {
  native.install(messenger->shell(), DictationChannel::channelName);
  struct Case {
    const char* method;
    Call call;
    Value answer;
  };
  // The decoding is strict about number types as well: setVocabulary wants an integer and rejects
  // 2.0, and launchAtLogin does not take 1 for true. The second status row shows that one bad
  // member fails the whole record.
  const Case cases[] = {
      {"setHotkey", [](DictationChannel& c) { return valued(c.setHotkey("Fn")); }, "yes"},
      {"setVocabulary", [](DictationChannel& c) { return valued(c.setVocabulary({})); }, 2.0},
      {"setInputDevice", [](DictationChannel& c) { return valued(c.setInputDevice("a", {})); }, 1},
      {"status", [](DictationChannel& c) { return valued(c.status()); }, "ready"},
      {"status", [](DictationChannel& c) { return valued(c.status()); },
       Value::map({{"microphone", "granted"}})},
      {"inputDevices", [](DictationChannel& c) { return valued(c.inputDevices()); }, "USB"},
      {"dataDirectory", [](DictationChannel& c) { return valued(c.dataDirectory()); },
       Value::list({})},
      {"launchAtLogin", [](DictationChannel& c) { return valued(c.launchAtLogin()); }, 1},
  };
  for (const Case& c : cases) {
    // The assignment replaces an earlier entry when a method appears twice, as status does. The
    // described answer in the failure message then tells the rows apart.
    native.answers[c.method] = [answer = c.answer](const Value&) { return Reply(answer); };
    EXPECT_THROW(runCall(c.call), TypeError) << c.method << " " << channel::describe(c.answer);
  }
}

// These methods read some unusable answers as no answer and do not throw, so each row names the
// expected result itself.
TEST_F(DictationChannelTest, AnswersThatCountAsNone) {
  native.install(messenger->shell(), DictationChannel::channelName);
  struct Case {
    const char* method;
    Call call;
    Value answer;
    Value expected;
  };
  // lastDictationApp needs both members, so a label alone gives none. The text "ready" is none for
  // asrStatus, though the same text makes status throw. The two readiness checks accept only a map
  // holding a real true: the text "true" and a bare true both give false.
  const Case cases[] = {
      {"dataDirectory", [](DictationChannel& c) { return valued(c.dataDirectory()); }, "", Value()},
      {"lastDictationApp", [](DictationChannel& c) { return valued(c.lastDictationApp()); },
       Value::map({{"bundleId", "x"}, {"label", ""}}), Value()},
      {"lastDictationApp", [](DictationChannel& c) { return valued(c.lastDictationApp()); },
       Value::map({{"label", "X"}}), Value()},
      {"asrStatus", [](DictationChannel& c) { return valued(c.asrStatus()); }, "ready", Value()},
      {"recordingTranscriptionStatus",
       [](DictationChannel& c) { return valued(c.localRecordingTranscriptionReady()); },
       Value::map({{"ready", "true"}}), false},
      {"recordingDiarizationStatus",
       [](DictationChannel& c) { return valued(c.recordingDiarizationReady()); }, true, false},
  };
  for (const Case& c : cases) {
    native.answers[c.method] = [answer = c.answer](const Value&) { return Reply(answer); };
    EXPECT_EQ(runCall(c.call), c.expected) << c.method << " " << channel::describe(c.answer);
  }
}

TEST_F(DictationChannelTest, ActivateSendsOnlyTheValuesGiven) {
  native.otherwise = Reply::success(true);
  native.install(messenger->shell(), DictationChannel::channelName);
  EXPECT_TRUE(run(client.activate("whisper")));
  // Filled by position: language, hotkey, processing, trigger, cancelKey. The expected map of the
  // second call below depends on this order.
  const ActivationOptions all{"en", "Fn", "verbatim", "toggle", "escape"};
  EXPECT_TRUE(run(client.activate("qwen", all)));
  ASSERT_EQ(native.calls.size(), 2u);
  // The whole map is compared, so an unset option sent as null would fail here.
  EXPECT_EQ(native.calls[0].arguments, Value::map({{"localAsrEngine", "whisper"}}));
  EXPECT_EQ(native.calls[1].arguments, Value::map({{"localAsrEngine", "qwen"},
                                                   {"language", "en"},
                                                   {"hotkey", "Fn"},
                                                   {"processing", "verbatim"},
                                                   {"trigger", "toggle"},
                                                   {"cancelKey", "escape"}}));
}

TEST_F(DictationChannelTest, CallsInFlightAnswerInTheOrderTheNativeSideReplies) {
  std::vector<channel::Result> pending;
  // The handler has to stay registered with the messenger after this temporary channel object is
  // gone, since the calls come later.
  channel::MethodChannel(messenger->shell(), DictationChannel::channelName)
      .setMethodCallHandler([&](const channel::MethodCall&, channel::Result result) {
        // Keeps the reply function without calling it, which leaves the client's call open until
        // the test chooses to answer.
        pending.push_back(std::move(result));
      });
  auto first = std::make_shared<testing::Outcome<bool>>();
  auto second = std::make_shared<testing::Outcome<std::int64_t>>();
  // collect() starts the call and returns, storing the outcome later. run() would not do here,
  // because it needs the first reply before the second call could even start.
  testing::collect(client.setHotkey("Fn"), first);
  testing::collect(client.setVocabulary({"a"}), second);
  main.runUntilIdle();
  ASSERT_EQ(pending.size(), 2u);
  // The second call is answered first. `first` must stay open meanwhile, which shows that a reply
  // is matched to its own call and not to the oldest one waiting.
  pending[1](Reply::success(1));
  main.runUntilIdle();
  EXPECT_FALSE(first->done);
  EXPECT_EQ(second->value, 1);
  pending[0](Reply::success(true));
  main.runUntilIdle();
  EXPECT_EQ(first->value, true);
}

// --- Direct recording methods ---

TEST_F(DictationChannelTest, StartRecordingMapsEveryAnswerToAFailureCode) {
  struct Case {
    const char* name;
    std::optional<Reply> reply;  // nothing: no native handler
    // Empty means that recording started; otherwise this is the failure code given to the caller.
    std::optional<std::string> expected;
  };
  // Only a real true counts as started. Any other success shown here, even null or the text "ok",
  // becomes "engine_start" and does not throw, while a platform error keeps its own code and loses
  // its message.
  const Case cases[] = {
      {"no handler", std::nullopt, "unsupported_os"},
      {"not implemented", Reply::notImplemented(), "unsupported_os"},
      {"started", Reply::success(true), std::nullopt},
      {"refused", Reply::success(false), "engine_start"},
      {"null", Reply::success(), "engine_start"},
      {"text", Reply::success("ok"), "engine_start"},
      {"busy", Reply::error("mic_busy", "dictating"), "mic_busy"},
      {"permission", Reply::error("mic_permission"), "mic_permission"},
  };
  for (const Case& c : cases) {
    // Clears the calls and the reply left by the previous row.
    native = {};
    // An empty handler removes the one installed for the previous row, so a row without a reply
    // meets no handler wherever it stands in the table.
    channel::MethodChannel(messenger->shell(), DictationChannel::channelName)
        .setMethodCallHandler({});
    if (c.reply) {
      native.otherwise = *c.reply;
      native.install(messenger->shell(), DictationChannel::channelName);
    }
    // The call does not name processingPCM, yet false must be sent for it, as the expected map
    // below shows.
    EXPECT_EQ(run(client.startRecording("/r/rec-1/segments/000001", 61.5)), c.expected) << c.name;
    if (c.reply) {
      ASSERT_EQ(native.calls.size(), 1u);
      EXPECT_EQ(native.calls[0].arguments, Value::map({{"dir", "/r/rec-1/segments/000001"},
                                                       {"elapsedSeconds", 61.5},
                                                       {"processingPCM", false}}));
    }
  }
}

TEST_F(DictationChannelTest, DirectMethodsLetErrorsReachTheCaller) {
  using Direct = std::function<QCoro::Task<Value>(DictationChannel&)>;
  // startRecording is left out because it turns errors into codes. The arguments are mere fillers
  // here, since only the failure is checked.
  const std::pair<const char*, Direct> methods[] = {
      {"stopRecording", [](DictationChannel& c) { return valued(c.stopRecording()); }},
      {"mergeRecording",
       [](DictationChannel& c) { return valued(c.mergeRecording({"a.m4a"}, "out.m4a")); }},
      {"transcribeRecordingWindow",
       [](DictationChannel& c) {
         return valued(
             c.transcribeRecordingWindow("en", "/r/recording.m4a", "rec", std::nullopt, 0));
       }},
      {"diarizeRecording",
       [](DictationChannel& c) {
         return valued(c.diarizeRecording("/r/recording.m4a", "rec", "v"));
       }},
      {"cancelRecordingTranscription",
       [](DictationChannel& c) { return valued(c.cancelRecordingTranscription("rec")); }},
      {"cancelRecordingDiarization",
       [](DictationChannel& c) { return valued(c.cancelRecordingDiarization("rec")); }},
  };
  // This loop has to run before install(): once a handler is registered, MissingHandlerError can
  // no longer be provoked.
  for (const auto& [name, call] : methods) {
    EXPECT_THROW(runCall(call), MissingHandlerError) << name;
  }
  native.otherwise = Reply::error("recording_busy", "another window runs", Value::map({{"n", 1}}));
  native.install(messenger->shell(), DictationChannel::channelName);
  for (const auto& [name, call] : methods) {
    // A plain EXPECT_THROW would check only the type; the code, message and details must all
    // survive the trip as well.
    try {
      runCall(call);
      ADD_FAILURE() << name << " did not fail";
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.code(), "recording_busy") << name;
      EXPECT_EQ(error.message(), "another window runs") << name;
      EXPECT_EQ(error.details(), Value::map({{"n", 1}})) << name;
    }
  }
}

TEST_F(DictationChannelTest, DirectMethodsDecodeTheirAnswers) {
  native.install(messenger->shell(), DictationChannel::channelName);
  // Kept in a variable because the same map is both the answer and the expected result: the client
  // hands the window on unchanged.
  const Value window = Value::map({{"schema", 1}, {"nextSample", 512000}, {"done", false}});
  // The duration is sent as the integer 61 and must come out as the double 61.0.
  native.answers["stopRecording"] = [](const Value&) {
    return Reply(
        Value::map({{"durationSeconds", 61}, {"chunks", Value::list({"a", "b"})}, {"aec", true}}));
  };
  native.answers["mergeRecording"] = [](const Value&) {
    return Reply(Value::map({{"seconds", 120.5}, {"bytes", 2048}, {"skipped", 0}}));
  };
  native.answers["transcribeRecordingWindow"] = [window](const Value&) { return Reply(window); };
  native.answers["diarizeRecording"] = [](const Value&) {
    return Reply(Value::map({{"turns", Value::list({})}}));
  };
  native.answers["cancelRecordingTranscription"] = [](const Value&) { return Reply::success(); };

  const auto stopped = run(client.stopRecording());
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->durationSeconds, 61.0);
  EXPECT_EQ(run(client.mergeRecording({"c1.m4a", "c2.m4a"}, "out.m4a")),
            (Value::Map{{"seconds", 120.5}, {"bytes", 2048}, {"skipped", 0}}));
  EXPECT_EQ(Value(run(client.transcribeRecordingWindow("ko", "/p", "rec", "sha256:ab", 16000))),
            window);
  EXPECT_EQ(run(client.diarizeRecording("/p", "rec", "sha256:ab")),
            (Value::Map{{"turns", Value::list({})}}));
  EXPECT_NO_THROW(run(client.cancelRecordingTranscription("rec")));

  std::vector<Value> sent;
  for (const auto& call : native.calls) sent.push_back(call.arguments);
  // Listed in the order of the calls above, because the two vectors are compared element by
  // element. stopRecording sends no arguments, hence the leading null.
  const std::vector<Value> expected = {
      Value(),
      Value::map({{"paths", Value::list({"c1.m4a", "c2.m4a"})}, {"output", "out.m4a"}}),
      Value::map({{"path", "/p"},
                  {"recordingId", "rec"},
                  {"startSample", 16000},
                  {"sourceVersion", "sha256:ab"},
                  {"language", "ko"}}),
      Value::map({{"path", "/p"}, {"recordingId", "rec"}, {"sourceVersion", "sha256:ab"}}),
      Value::map({{"recordingId", "rec"}}),
  };
  EXPECT_EQ(sent, expected);

  // Without a source version the window request leaves the member out.
  native.calls.clear();
  // The start sample 0 is still sent; only the missing version is dropped.
  run(client.transcribeRecordingWindow("en", "/p", "rec", std::nullopt, 0));
  EXPECT_EQ(
      native.calls.at(0).arguments,
      Value::map({{"path", "/p"}, {"recordingId", "rec"}, {"startSample", 0}, {"language", "en"}}));
}

// With no common default, each method has its own meaning for null: stopRecording gives an empty
// result, mergeRecording a map naming the failure, the two analysis calls throw StateError, and
// cancelling simply succeeds.
TEST_F(DictationChannelTest, NullAnswersOfTheDirectMethods) {
  native.otherwise = Reply::success();
  native.install(messenger->shell(), DictationChannel::channelName);
  EXPECT_EQ(run(client.stopRecording()), std::nullopt);
  EXPECT_EQ(run(client.mergeRecording({"a"}, "b")), (Value::Map{{"failure", "merge"}}));
  // Returns the text of the StateError, or a fixed sentence that matches no expected code if
  // nothing was thrown. An exception of another type passes through and fails the test.
  const auto stateError = [&](const Call& call) {
    try {
      runCall(call);
    } catch (const StateError& error) {
      return std::string(error.what());
    }
    return std::string("no state error");
  };
  EXPECT_EQ(stateError([](DictationChannel& c) {
              return valued(c.transcribeRecordingWindow("en", "/p", "rec", std::nullopt, 0));
            }),
            "local_recording_unavailable");
  EXPECT_EQ(
      stateError([](DictationChannel& c) { return valued(c.diarizeRecording("/p", "rec", "v")); }),
      "recording_diarization_unavailable");
  EXPECT_NO_THROW(run(client.cancelRecordingDiarization("rec")));

  // Changes the reply of the handler already installed. A text is not null, so the same calls must
  // now fail with TypeError and no longer with their null results.
  native.otherwise = Reply::success("done");
  EXPECT_THROW(run(client.transcribeRecordingWindow("en", "/p", "rec", std::nullopt, 0)),
               TypeError);
  EXPECT_THROW(run(client.stopRecording()), TypeError);
}

}  // namespace
}  // namespace quendrile::native
