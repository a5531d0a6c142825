// The dictation pipeline with the real cloud clients against loopback servers: the cloud
// text, the local fallback after a late stream, and polish applied or failed.
#include "Quendrile/dictation/cloud/polish_client.h"
#include "Quendrile/dictation/cloud/stt_stream_client.h"
#include "Quendrile/dictation/cloud/tests/loopback_servers.h"
#include "Quendrile/dictation/session/tests/session_fixture.h"

namespace quendrile::dictation::cloud {
namespace {

using namespace std::chrono_literals;
using Say = testing::LoopbackRelay::Say;

// One row: what the two servers answer and how the session must end. Members a row leaves out keep
// their defaults, so a row without polish has no HTTP answer and expects notRequested.
struct RouteCase {
  const char* name{};
  std::vector<Say> onEnd{};  // what the relay says after the end message
  ProcessingMode mode = ProcessingMode::exact_clean;
  std::optional<std::pair<int, std::string>> polish{};  // the polish service's answer
  DictationRoute route{};
  std::string inserted{};
  PolishOutcome polishOutcome = PolishOutcome::notRequested;
  bool recognizerCalled{};
  bool waitsTheLimit = false;  // the session waited the stream's whole 1.2 s
};

// The first row's finals "cloud" and " words" join to "cloud words", the space coming from the
// relay. In the second the final is sent 2500 ms after the end message, past the 1.2 s wait, so
// the local words are inserted. The last row's 500 carries a well-formed body with ok true, so its
// status alone must keep "never" out, and the unpolished text is inserted.
const std::vector<RouteCase>& routeCases() {
  static const std::vector<RouteCase> table = {
      {.name = "cloud",
       .onEnd = {{R"({"t":"final","text":"cloud"})"},
                 {R"({"t":"final","text":" words"})"},
                 {R"({"t":"done"})"}},
       .route = DictationRoute::cloud,
       .inserted = "cloud words",
       .recognizerCalled = false},
      {.name = "local fallback after a late stream",
       .onEnd = {{R"({"t":"final","text":"too late"})", 2500ms}, {R"({"t":"done"})"}},
       .route = DictationRoute::localFallback,
       .inserted = "local words",
       .recognizerCalled = true,
       .waitsTheLimit = true},
      {.name = "polish applied",
       .onEnd = {{R"({"t":"final","text":"see you at five"})"}, {R"({"t":"done"})"}},
       .mode = ProcessingMode::polish,
       .polish = std::pair<int, std::string>{200, R"({"ok":true,"text":"See you at five!"})"},
       .route = DictationRoute::cloud,
       .inserted = "See you at five!",
       .polishOutcome = PolishOutcome::applied,
       .recognizerCalled = false},
      {.name = "polish failed",
       .onEnd = {{R"({"t":"final","text":"see you at five"})"}, {R"({"t":"done"})"}},
       .mode = ProcessingMode::polish,
       .polish = std::pair<int, std::string>{500, R"({"ok":true,"text":"never"})"},
       .route = DictationRoute::cloud,
       .inserted = "see you at five",
       .polishOutcome = PolishOutcome::degradedFailed,
       .recognizerCalled = false},
  };
  return table;
}

// gtest builds a new fixture for each row, so the streams and requests counted below belong to
// that row alone.
class CloudRouteTest : public dictation::testing::SessionFixture,
                       public ::testing::WithParamInterface<RouteCase> {
 protected:
  testing::LoopbackRelay relay;
  testing::LoopbackHttp http;
};

TEST_P(CloudRouteTest, TheSessionTakesTheRouteTheServersMake) {
  const RouteCase& c = GetParam();
  // The script has to be in place before the session connects, because the relay copies its
  // greeting when it accepts the socket.
  relay.sayOnConnect({{R"({"t":"ready"})"}});
  relay.sayOnEnd(c.onEnd);
  auto streamer = SttStreamClient::make(relay.address(), "relay-token");
  ASSERT_TRUE(streamer);
  session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
  if (c.polish) {
    http.answer(c.polish->first, c.polish->second);
    // A fixed context replaces the default provider, so the request does not depend on the front
    // application.
    auto polish = PolishClient::make(http.address(), "relay-token", "", {}, [] {
      return PolishClient::Context{AppCategory::chat, PolishTone::casual, {}};
    });
    ASSERT_TRUE(polish);
    session->updateHooks([&](auto& hooks) {
      hooks.polish = [polish](const std::string& text, const std::string& language) {
        return polish->polish(text, language);
      };
    });
  }
  session->setProcessing(c.mode);
  recognizer->setAnswer("local words");

  session->begin();
  capture->deliver(std::vector<float>(1600, 0.1f));
  // Ending before the relay's ready message would make finish return without waiting, and every
  // row would fall back to local. The loop after this allows up to 500 times 10 ms, 5 s, for ready
  // to arrive.
  ASSERT_TRUE(relay.waitFor([](const auto& streams) { return !streams.empty(); }));
  for (int i = 0; i < 500 && !streamer->opened(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(streamer->opened());
  bool done = false;
  // Taken before end, so the whole wait for the relay falls inside the measured time.
  const auto ended = std::chrono::steady_clock::now();
  session->end([&] { done = true; });
  pump();
  const auto took = std::chrono::steady_clock::now() - ended;

  ASSERT_TRUE(done);
  EXPECT_EQ(session->state(), SessionState::finished(c.inserted, InsertionOutcome::inserted()));
  EXPECT_EQ(session->lastRoute(), c.route);
  EXPECT_EQ(streamer->lastRoute(), c.route);
  EXPECT_EQ(session->lastPolish(), c.polishOutcome);
  // The local recognizer may run only when the cloud gave no text; a call in a cloud row is a
  // failure too.
  EXPECT_EQ(recognizer->calls().size(), c.recognizerCalled ? 1u : 0u);
  if (c.waitsTheLimit) {
    // Leaves 50 ms of slack below the 1.2 s limit.
    EXPECT_GE(took, 1150ms);
  }
  // Every captured sample reached the relay before the end message.
  ASSERT_TRUE(relay.waitFor([](const auto& streams) { return streams.back().closed; }));
  const auto stream = relay.streams().back();
  std::size_t bytes = 0;
  for (const auto& frame : stream.audio) bytes += static_cast<std::size_t>(frame.size());
  // 1600 samples of two bytes each make 3200 bytes, however they were split into frames.
  EXPECT_EQ(bytes, 1600u * 2);
  // Exactly one text message is allowed, so a repeated end message fails here.
  EXPECT_EQ(stream.texts, (std::vector<std::string>{R"({"t":"end"})"}));
  if (c.polish) {
    ASSERT_EQ(http.requests().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, CloudRouteTest, ::testing::ValuesIn(routeCases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             // Test names may hold only letters, digits and underscores: "polish
                             // applied" becomes polish_applied. The cast is needed because isalnum
                             // is undefined for negative values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace quendrile::dictation::cloud
