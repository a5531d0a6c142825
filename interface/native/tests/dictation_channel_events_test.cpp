/*
 * Sends events from the native end to the interface's dictation client and checks both results:
 * the signals the client raises and the reply the native end gets. The fixture's constructor turns
 * signals into lines of a shared log, and event() sends one call and pumps the main queue until it
 * is idle, so the log is complete when it returns. Malformed events, corrections that need an
 * answer, and the client after dispose or destruction follow the same path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/native/dictation_channel.h"
#include "interface/native/tests/channel_fixture.h"

namespace quendrile::native {
namespace {

using channel::Reply;
using channel::Value;
using testing::ChannelFixture;

// What the client's signals delivered, in order, as readable lines.
class DictationEventsTest : public ChannelFixture {
 protected:
  // Connects before any event is sent. States and recordings are also kept whole, for the tests
  // that look at fields their log line leaves out.
  DictationEventsTest() {
    QObject::connect(&client, &DictationChannel::states, [this](const DictationState& s) {
      states.push_back(s);
      log.push_back("state " + s.state);
    });
    QObject::connect(&client, &DictationChannel::capWarnings,
                     [this] { log.push_back("capWarning"); });
    QObject::connect(&client, &DictationChannel::hotkeyProblems,
                     [this](const std::string& reason) { log.push_back("hotkey " + reason); });
    QObject::connect(&client, &DictationChannel::cancelKeyTaken,
                     [this](const std::string& key, bool taken) {
                       log.push_back("cancel key " + key + (taken ? " taken" : " free"));
                     });
    QObject::connect(&client, &DictationChannel::settingsRequests,
                     [this] { log.push_back("settings"); });
    QObject::connect(&client, &DictationChannel::cameBackEvents,
                     [this] { log.push_back("cameBack"); });
    QObject::connect(&client, &DictationChannel::quicknoteEvents, [this](QuicknoteEvent e) {
      log.push_back("quicknote " + std::string(names::of(e)));
    });
    QObject::connect(&client, &DictationChannel::recordingEvents, [this](const RecordingEvent& e) {
      recordings.push_back(e);
      log.push_back("recording " + e.kind);
    });
    QObject::connect(&client, &DictationChannel::settingsPicks,
                     [this](const std::string& setting, const std::string& value) {
                       log.push_back("pick " + setting + "=" + value);
                     });
    QObject::connect(&client, &DictationChannel::modelProgress,
                     [this](const LocalModelProgress& p) {
                       log.push_back("progress " + std::to_string(p.receivedBytes) + "/" +
                                     std::to_string(p.totalBytes));
                     });
  }

  // The reply is empty if none came by the time the queue ran dry, which is why callers check
  // has_value before reading it.
  std::optional<Reply> event(const std::string& name, Value arguments = {}) {
    return sendEvent(DictationChannel::channelName, name, std::move(arguments));
  }

  DictationChannel client{messenger->interface(), "https://relay.example"};
  std::vector<std::string> log;
  std::vector<DictationState> states;
  std::vector<RecordingEvent> recordings;
};

// Runs well-formed events, and some with members left out, through one client. An empty expected
// list means that the event raises no signal yet still succeeds: a pick without a value, a taken
// key without its name, progress that is no map, or an unknown event name. A missing reason is no
// such case and is reported as "unknown".
TEST_F(DictationEventsTest, EventsBecomeSignalsInTheOrderTheyCame) {
  struct Case {
    const char* name;
    Value arguments;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"state", Value::map({{"state", "listening"}}), {"state listening"}},
      {"capWarning", Value(), {"capWarning"}},
      {"hotkeyUnavailable", Value::map({{"reason", "taken"}}), {"hotkey taken"}},
      {"hotkeyUnavailable", Value::map({}), {"hotkey unknown"}},
      {"quicknoteHotkeyUnavailable",
       Value::map({{"reason", "taken"}}),
       {"hotkey quicknote: taken"}},
      {"quicknoteHotkeyUnavailable", Value::map({}), {"hotkey quicknote: unknown"}},
      {"cancelKeyTaken",
       Value::map({{"key", "escape"}, {"taken", true}}),
       {"cancel key escape taken"}},
      {"cancelKeyTaken", Value::map({{"key", "f13"}, {"taken", false}}), {"cancel key f13 free"}},
      {"cancelKeyTaken", Value::map({{"taken", true}}), {}},
      {"cameBack", Value(), {"cameBack"}},
      {"showSettings", Value(), {"settings"}},
      {"quicknoteBegin", Value(), {"quicknote quicknoteBegin"}},
      {"quicknoteEnd", Value(), {"quicknote quicknoteEnd"}},
      {"quicknoteCancel", Value(), {"quicknote quicknoteCancel"}},
      {"recording",
       Value::map({{"kind", "level"}, {"mic", 1}, {"system", 0.25}}),
       {"recording level"}},
      {"pickLanguage", Value::map({{"language", "ko"}}), {"pick language=ko"}},
      {"pickLanguage", Value::map({{"language", ""}}), {}},
      {"pickProcessing", Value::map({{"mode", "polish"}}), {"pick processing=polish"}},
      {"pickProcessing", Value::map({}), {}},
      {"qwenModelProgress",
       Value::map({{"receivedBytes", 5}, {"totalBytes", 10.0}}),
       {"progress 5/10"}},
      {"qwenModelProgress", Value("5"), {}},
      {"somethingNew", Value::map({{"x", 1}}), {}},
  };
  for (const Case& c : cases) {
    // The log is shared by the whole fixture, so it is emptied to leave only this case's lines.
    log.clear();
    const auto reply = event(c.name, c.arguments);
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_EQ(*reply, Reply::success()) << c.name;
    EXPECT_EQ(log, c.expected) << c.name << " " << channel::describe(c.arguments);
  }
  // The integer 1 sent for mic is read as the real 1.0. The table has a single recording case, so
  // index 0 is that one.
  EXPECT_EQ(recordings.at(0).mic, 1.0);
  EXPECT_EQ(recordings.at(0).system, 0.25);
}

// Queues two calls before pumping at all, so that a signal raised inside the handler could be told
// apart from one raised later.
TEST_F(DictationEventsTest, SignalsFireOnlyAfterTheHandlerHasReturned) {
  channel::MethodChannel(messenger->shell(), DictationChannel::channelName)
      .invokeMethod("state", Value::map({{"state", "processing"}}));
  channel::MethodChannel(messenger->shell(), DictationChannel::channelName)
      .invokeMethod("capWarning");
  main.runOne();  // delivers the first call to the handler only
  // The first call has been handled by now, but its signal waits for a later turn of the queue.
  // Listeners therefore do not run inside the message handler.
  EXPECT_TRUE(log.empty());
  main.runUntilIdle();
  // Delaying the signals must not reorder them: the state still comes before the warning.
  EXPECT_EQ(log, (std::vector<std::string>{"state processing", "capWarning"}));
}

// A wrong type is an error where a missing member may not be. An absent reason gives "unknown"
// above, while the reason 3 fails here; likewise progress that is the text "5" is ignored, but a
// map whose receivedBytes is "5" fails.
TEST_F(DictationEventsTest, MalformedEventsFailBackToTheNativeSideAndReachNoSignal) {
  struct Case {
    const char* name;
    Value arguments;
  };
  const Case cases[] = {
      {"state", Value()},
      {"state", Value::list({})},
      {"state", Value::map({{"text", 5}})},
      {"state", Value::map({{"canRetry", "yes"}})},
      {"state", Value::map({{"snippetFired", Value::list({"a"})}})},
      {"recording", Value("level")},
      {"recording", Value::map({{"mic", "loud"}})},
      {"correction", Value()},
      {"correction", Value::map({{"before", 1}, {"after", "b"}})},
      {"cancelKeyTaken", Value::map({{"key", "escape"}, {"taken", "yes"}})},
      {"hotkeyUnavailable", Value()},
      {"hotkeyUnavailable", Value::map({{"reason", 3}})},
      {"quicknoteHotkeyUnavailable", Value::list({})},
      {"pickLanguage", Value("ko")},
      {"pickProcessing", Value::map({{"mode", false}})},
      {"qwenModelProgress", Value::map({{"receivedBytes", "5"}})},
  };
  for (const Case& c : cases) {
    const auto reply = event(c.name, c.arguments);
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_TRUE(reply->isError()) << c.name << " " << channel::describe(c.arguments);
  }
  // The log is never cleared in this test, so one check at the end covers every case.
  EXPECT_TRUE(log.empty());
}

// can_retry wins when both spellings are present, even when it is false: false with a true
// canRetry gives false. canRetry counts only when the other is absent, and with neither the state
// cannot be retried.
TEST_F(DictationEventsTest, CanRetryIsReadFromEitherSpelling) {
  struct Case {
    Value canRetrySnake;  // absent when null
    Value canRetryCamel;
    bool expected;
  };
  const Case cases[] = {
      {false, true, false},
      {Value(), true, true},
      {true, false, true},
      {Value(), Value(), false},
  };
  for (const Case& c : cases) {
    Value::Map arguments{{"state", Value("failed")}};
    // A null in the table means leaving the member out of the map, not sending it as null.
    if (!c.canRetrySnake.isNull()) arguments["can_retry"] = c.canRetrySnake;
    if (!c.canRetryCamel.isNull()) arguments["canRetry"] = c.canRetryCamel;
    // Emptied so that states[0] is this case's state.
    states.clear();
    event("state", Value(arguments));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].canRetry, c.expected) << channel::describe(Value(arguments));
  }
}

// A task that finishes without waiting, for handlers whose answer is known at once.
QCoro::Task<std::int64_t> answer(std::int64_t value) { co_return value; }

TEST_F(DictationEventsTest, CorrectionsAreAnsweredByTheHandler) {
  std::vector<std::pair<std::string, std::string>> asked;
  EXPECT_EQ(event("correction", Value::map({{"before", "kwen"}, {"after", "Quen"}})),
            Reply::success(0))
      << "no handler: 0";

  // This lambda is no coroutine itself: it notes its arguments during the call and hands back the
  // task made by answer.
  client.correctionHandler = [&](std::string before, std::string after) {
    asked.emplace_back(before, after);
    return answer(2);
  };
  struct Case {
    Value arguments;
    std::int64_t expected;
  };
  // The handler would answer 2, so a 0 shows that the client replied by itself. It does so when
  // either text is empty or missing.
  const Case cases[] = {
      {Value::map({{"before", "kwen"}, {"after", "Quen"}}), 2},
      {Value::map({{"before", "kwen"}, {"after", ""}}), 0},
      {Value::map({{"after", "Quen"}}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(event("correction", c.arguments), Reply::success(c.expected))
        << channel::describe(c.arguments);
  }
  // Three corrections were sent with the handler in place, and only the complete one reached it.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"kwen", "Quen"}}));

  // Throws from the call itself, before there is a task to await; the native end still gets an
  // error reply carrying the exception's message.
  client.correctionHandler = [](std::string, std::string) -> QCoro::Task<std::int64_t> {
    throw std::runtime_error("store closed");
  };
  const auto failed = event("correction", Value::map({{"before", "a"}, {"after", "b"}}));
  ASSERT_TRUE(failed.has_value());
  ASSERT_TRUE(failed->isError());
  EXPECT_EQ(failed->errorReply().message, "store closed");
}

TEST_F(DictationEventsTest, AnAnswerWaitsForAHandlerThatAwaits) {
  // The handler's own work answers later, through a call of its own on the channel.
  std::vector<channel::Result> storeReplies;
  // Takes the native end's side of the channel and holds on to each result instead of calling it,
  // so the test decides when the client's own call is answered.
  channel::MethodChannel(messenger->shell(), DictationChannel::channelName)
      .setMethodCallHandler([&](const channel::MethodCall&, channel::Result result) {
        storeReplies.push_back(std::move(result));
      });
  // The captured pointer lives in the stored closure, not in the coroutine's frame, so the handler
  // must not be replaced while a suspended call still needs it.
  client.correctionHandler = [this](std::string, std::string) -> QCoro::Task<std::int64_t> {
    std::vector<std::string> terms{std::string("Quen")};
    co_return co_await client.setVocabulary(std::move(terms));
  };
  // Sent by hand because event() returns a copy of the reply after one round of pumping, and this
  // reply arrives only after a second.
  auto reply = std::make_shared<std::optional<Reply>>();
  channel::MethodChannel(messenger->shell(), DictationChannel::channelName)
      .invokeMethod("correction", Value::map({{"before", "kwen"}, {"after", "Quen"}}),
                    [reply](const Reply& r) { *reply = r; });
  main.runUntilIdle();
  // The handler has started and its vocabulary call is waiting, so the correction must still be
  // unanswered.
  EXPECT_FALSE(reply->has_value());
  ASSERT_EQ(storeReplies.size(), 1u);
  // Answering the inner call with 1 resumes the handler, which returns that number as the answer
  // to the correction.
  storeReplies[0](Reply::success(1));
  main.runUntilIdle();
  EXPECT_EQ(*reply, Reply::success(1));
}

TEST_F(DictationEventsTest, DisposeClosesAllButTheQuicknoteAndRecordingStreams) {
  client.dispose();
  const char* closed[] = {
      "state",    "capWarning",   "hotkeyUnavailable", "quicknoteHotkeyUnavailable",
      "cameBack", "showSettings", "pickLanguage",      "pickProcessing"};
  for (const char* name : closed) {
    // One map serves every name. The picks need their values, because a pick without one is
    // skipped with success and would never reach its closed stream.
    const Value arguments = Value::map({{"language", "ko"}, {"mode", "polish"}});
    const auto reply = event(name, arguments);
    ASSERT_TRUE(reply.has_value()) << name;
    EXPECT_TRUE(reply->isError()) << name;
  }
  EXPECT_EQ(event("qwenModelProgress", Value::map({{"receivedBytes", 1}})), Reply::success())
      << "skipped, not failed";
  EXPECT_EQ(event("quicknoteBegin"), Reply::success());
  EXPECT_EQ(event("recording", Value::map({{"kind", "writeFailed"}})), Reply::success());
  // Success alone would not prove delivery, since a skipped event succeeds too; the log shows that
  // these two streams still carry signals.
  EXPECT_EQ(log, (std::vector<std::string>{"quicknote quicknoteBegin", "recording writeFailed"}));
}

TEST_F(DictationEventsTest, AGoneClientNoLongerHandlesEvents) {
  auto gone = std::make_unique<DictationChannel>(messenger->interface(), "");
  gone.reset();
  // The second client took over the channel's handler from the fixture's and removed it on
  // destruction. The fixture's client is still alive but does not get the channel back, so the
  // event counts as not implemented.
  EXPECT_EQ(event("state", Value::map({})), Reply::notImplemented());
}

}  // namespace
}  // namespace quendrile::native
