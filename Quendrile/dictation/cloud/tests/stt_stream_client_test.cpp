// The streaming client against a loopback relay: frames and their samples, the end message,
// the relay's answers, failures, time limits and the close.
#include "Quendrile/dictation/cloud/stt_stream_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "Quendrile/dictation/cloud/tests/loopback_servers.h"
#include "platform/dispatch/qt_work_thread.h"

namespace quendrile::dictation::cloud {
namespace {

using namespace std::chrono_literals;
using Stream = testing::LoopbackRelay::Stream;
using Say = testing::LoopbackRelay::Say;

// Takes the streaming client through begin, feed and then finish or cancel, against a scripted
// relay that records each stream on its own thread. A test sets the script before begin, because
// the relay may speak as soon as it is connected, and then waits on the recorded stream or on
// opened to know how far both sides have come. The text, the route and the close code are checked
// after that. The conversion of samples to bytes is tested without a connection.
constexpr const char* token = "sk-live-7f3a9c";
// The WebSocket standard's code for an endpoint that is going away. The client is expected to
// close with it after finish as well as after cancel.
constexpr int closeGoingAway = 1001;

// Undoes pcm16 by reading two bytes per sample, low byte first: ff 3f gives 0x3fff, which is
// 16383. A single byte left at the end is ignored.
std::vector<std::int16_t> values(const QByteArray& frame) {
  std::vector<std::int16_t> out;
  for (qsizetype i = 0; i + 1 < frame.size(); i += 2) {
    // char may be signed; without this cast a low byte of 0xff would become -1 and overwrite the
    // high byte in the OR below.
    const auto low = static_cast<std::uint8_t>(frame[i]);
    const auto high = static_cast<std::uint8_t>(frame[i + 1]);
    out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8))));
  }
  return out;
}

TEST(Pcm16Test, ClampsScalesAndTruncatesTowardZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Samples are clamped to -1 to 1, multiplied by 32767 and cut toward zero: 0.5 gives 16383.5 and
  // so 16383, -0.25 gives -8191.75 and so -8191. The lowest value is therefore -32767, not -32768.
  // NaN is expected to come out as the highest value.
  const std::vector<std::pair<float, std::int16_t>> cases = {
      {0.5f, 16383}, {-1.0f, -32767}, {1.5f, 32767},   {-0.25f, -8191},
      {0.0f, 0},     {1.0f, 32767},   {-7.0f, -32767}, {nan, 32767},
      {inf, 32767},  {-inf, -32767},  {0.00002f, 0},   {-0.00004f, -1},
  };
  std::vector<float> samples;
  std::vector<std::int16_t> expected;
  for (auto [sample, value] : cases) {
    samples.push_back(sample);
    expected.push_back(value);
  }
  const auto bytes = pcm16(samples);
  ASSERT_EQ(bytes.size(), samples.size() * 2);
  const QByteArray frame(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qsizetype>(bytes.size()));
  EXPECT_EQ(values(frame), expected);
  // Little-endian: 16383 is 0x3fff.
  EXPECT_EQ(bytes[0], 0xff);
  EXPECT_EQ(bytes[1], 0x3f);
}

class SttStreamClientTest : public ::testing::Test {
 protected:
  testing::LoopbackRelay relay;
  std::mutex logMutex;
  std::vector<std::string> logLines;
  // Built from the relay's address and with a log callback that uses the mutex and the lines, so
  // it has to be declared after all three. Members are destroyed in reverse order, so this pointer
  // is released before them.
  std::shared_ptr<SttStreamClient> client = makeClient(relay.address());

  std::shared_ptr<SttStreamClient> makeClient(const std::string& address) {
    return SttStreamClient::make(address, token, {}, nullptr, [this](std::string_view line) {
      // The test reads the lines while the client may still be adding some, so both sides take the
      // lock.
      std::lock_guard lock(logMutex);
      logLines.emplace_back(line);
    });
  }

  // Returns a copy, so callers can go through the lines without holding the lock.
  std::vector<std::string> log() {
    std::lock_guard lock(logMutex);
    return logLines;
  }

  // Waits until the relay holds a stream and `done` holds for the latest one.
  bool waitForStream(const std::function<bool(const Stream&)>& done) {
    return relay.waitFor([&](const std::vector<Stream>& streams) {
      return !streams.empty() && done(streams.back());
    });
  }

  // Polls for up to 10 s, 1000 times 10 ms. Audio at the relay does not prove that the client has
  // read the ready message, and a finish before that gives no text, so tests that expect one wait
  // here first.
  bool waitOpened() {
    for (int i = 0; i < 1000 && !client->opened(); ++i) std::this_thread::sleep_for(10ms);
    return client->opened();
  }

  // The text is put into the JSON unescaped, so a caller has to escape it: "\\n" in C++ arrives as
  // a backslash and an n, which JSON reads as a line break.
  static std::string final(const std::string& text) {
    return R"({"t":"final","text":")" + text + R"("})";
  }

  // Runs after each test of the fixture, so whatever a test makes the client log is searched for
  // the token.
  void TearDown() override {
    for (const auto& line : log()) EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
};

TEST_F(SttStreamClientTest, FramesFedBeforeTheConnectionAreSentInOrderAndFinalsAreJoined) {
  relay.sayOnConnect({{R"({"t":"ready"})"}});
  relay.sayOnEnd({{final("first")}, {final(" second")}, {R"({"t":"done"})"}});
  ASSERT_TRUE(client);

  client->begin("en", {"Quendrile"});
  const std::vector<float> one = {0.5f, -1.0f}, two = {1.5f}, three = {-0.25f, 0.0f, 0.25f};
  // Nothing has waited for the connection yet, so the client has to hold this audio until it can
  // send it. Each feed is expected as one frame of its own.
  client->feed(one);
  client->feed(two);
  client->feed(three);
  ASSERT_TRUE(waitForStream([](const Stream& s) { return s.audio.size() == 3; }));
  ASSERT_TRUE(waitOpened());

  // Finals are joined without a separator; the space comes from the second final itself. The done
  // message ends the wait well before the limit of 10 seconds.
  EXPECT_EQ(client->finish(10), "first second");
  EXPECT_EQ(client->lastRoute(), DictationRoute::cloud);
  // The relay records the close on its own thread, possibly after finish has returned, so the
  // stream is copied only once its close code is set.
  ASSERT_TRUE(waitForStream([](const Stream& s) { return s.closed; }));
  const Stream stream = relay.streams().back();
  EXPECT_EQ(stream.url.path(), "/relay/v1/stt");
  EXPECT_EQ(stream.url.query(), "lang=en&terms=Quendrile");
  EXPECT_EQ(stream.authorization, QByteArray("Bearer ") + token);
  ASSERT_EQ(stream.audio.size(), 3u);
  EXPECT_EQ(values(stream.audio[0]), (std::vector<std::int16_t>{16383, -32767}));
  EXPECT_EQ(values(stream.audio[1]), (std::vector<std::int16_t>{32767}));
  EXPECT_EQ(values(stream.audio[2]), (std::vector<std::int16_t>{-8191, 0, 8191}));
  EXPECT_EQ(stream.texts, (std::vector<std::string>{R"({"t":"end"})"}));
  EXPECT_EQ(stream.closeCode, closeGoingAway);
}

TEST_F(SttStreamClientTest, TheAnswerDependsOnWhatTheRelaySaysAfterTheEnd) {
  struct Case {
    const char* name;
    std::vector<Say> onEnd;
    double limit;
    std::optional<std::string> answer;
    DictationRoute route;
  };
  // The route tells how the dictation ended: cloud when finish has a text, localFallback when the
  // end message was sent but no usable text came. Finals count only once done or an error ends the
  // wait; if the limit comes first they are dropped, as with "words" at 0.3 s. Finals that hold
  // only white space count as no text.
  const std::vector<Case> cases = {
      {"blank finals then done",
       {{final("  ")}, {final("\\n")}, {R"({"t":"done"})"}},
       10,
       std::nullopt,
       DictationRoute::localFallback},
      {"done without finals",
       {{R"({"t":"done"})"}},
       10,
       std::nullopt,
       DictationRoute::localFallback},
      {"no done within the limit; a late final is dropped",
       {{final("late"), 600ms}, {R"({"t":"done"})"}},
       0.2,
       std::nullopt,
       DictationRoute::localFallback},
      {"finals without done: the limit decides",
       {{final("words")}},
       0.3,
       std::nullopt,
       DictationRoute::localFallback},
      {"an error during the wait ends it; the finals before it count",
       {{final("partial")}, {R"({"t":"error"})"}},
       10,
       "partial",
       DictationRoute::cloud},
      {"messages that are not for the client are ignored",
       {{"not json"},
        {"[1,2]"},
        {R"({"text":"x"})"},
        {R"({"t":7,"text":"x"})"},
        {R"({"t":"partial","text":"x"})"},
        {R"({"t":"final","text":5})"},
        {R"({"t":"final"})"},
        {final("kept")},
        {R"({"t":"done"})"}},
       10,
       "kept",
       DictationRoute::cloud},
  };
  // One client runs through all the cases, so each also shows that begin clears the texts and the
  // route of the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    relay.sayOnConnect({{R"({"t":"ready"})"}});
    relay.sayOnEnd(c.onEnd);
    // The relay keeps the streams of earlier cases. Waiting for one more than this count stops an
    // old stream, which also has one audio frame, from passing as the new one.
    const auto before = relay.streams().size();
    client->begin("en", {});
    client->feed(std::vector<float>{0.1f});
    ASSERT_TRUE(relay.waitFor([&](const std::vector<Stream>& s) {
      return s.size() == before + 1 && s.back().audio.size() == 1;
    }));
    ASSERT_TRUE(waitOpened());
    EXPECT_EQ(client->finish(c.limit), c.answer);
    EXPECT_EQ(client->lastRoute(), c.route);
    ASSERT_TRUE(waitForStream([](const Stream& s) { return s.closed; }));
    EXPECT_EQ(relay.streams().back().closeCode, closeGoingAway);
  }
  // Just one case has the relay send an error, and that message has no code, hence "unknown". Lost
  // limits and ignored messages log nothing.
  EXPECT_EQ(log(), (std::vector<std::string>{"[quendrile] stt relay refused: unknown"}));
}

TEST_F(SttStreamClientTest, BinaryFramesFromTheRelayAreIgnored) {
  relay.sayOnConnect({{R"({"t":"ready"})"}});
  relay.sayOnEnd({{final("text")}, {R"({"t":"done"})"}});
  client->begin("en", {});
  ASSERT_TRUE(waitOpened());
  // Both messages would count if they came as text: the final would add "binary" to the answer,
  // and done could end the wait before "text" arrives.
  relay.say(final("binary"), true);
  relay.say(R"({"t":"done"})", true);
  EXPECT_EQ(client->finish(10), "text");
}

TEST_F(SttStreamClientTest, WithoutReadyTheStreamClosesAtOnceWithoutTheEndMessage) {
  // Nothing is said on connection, so the client never sees ready. This script would run only on
  // an end message, which must not be sent.
  relay.sayOnEnd({{final("never")}, {R"({"t":"done"})"}});
  client->begin("en", {});
  client->feed(std::vector<float>{0.1f, 0.2f});
  ASSERT_TRUE(waitForStream([](const Stream& s) { return s.audio.size() == 1; }));

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client->finish(30), std::nullopt);
  // Far below the limit of 30 seconds given to finish, so the call can't have waited for it. The
  // later tests use the same pair of numbers.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(client->lastRoute(), DictationRoute::local);
  ASSERT_TRUE(waitForStream([](const Stream& s) { return s.closed; }));
  EXPECT_TRUE(relay.streams().back().texts.empty());
  EXPECT_EQ(relay.streams().back().closeCode, closeGoingAway);
}

TEST_F(SttStreamClientTest, AnErrorBeforeFinishStopsTheAudioAndFinishAnswersAtOnce) {
  relay.sayOnConnect({{R"({"t":"ready"})"}});
  relay.sayAfterAudio(1, {{R"({"t":"error","code":"quota_exceeded"})"}});
  relay.sayOnEnd({{final("never")}, {R"({"t":"done"})"}});
  client->begin("en", {});
  client->feed(std::vector<float>{0.1f});
  ASSERT_TRUE(waitForStream([](const Stream& s) { return s.audio.size() == 1; }));
  // The log line is the sign that the client has read the error. Feeding before that could still
  // send a frame and make the count below wrong.
  for (int i = 0; i < 100 && log().empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(log(), (std::vector<std::string>{"[quendrile] stt relay refused: quota_exceeded"}));

  client->feed(std::vector<float>{0.2f});
  client->feed(std::vector<float>{0.3f});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client->finish(30), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // The stream had failed before finish was called, so no end message was sent and the route is
  // local, not localFallback.
  EXPECT_EQ(client->lastRoute(), DictationRoute::local);
  client->cancel();
  // Once the stream is closed no further frame can arrive, so the count of one proves that the two
  // later feeds were dropped.
  ASSERT_TRUE(waitForStream([](const Stream& s) { return s.closed; }));
  EXPECT_EQ(relay.streams().back().audio.size(), 1u);
  EXPECT_TRUE(relay.streams().back().texts.empty());
}

TEST_F(SttStreamClientTest, ALostConnectionWakesFinishAtOnce) {
  relay.sayOnConnect({{R"({"t":"ready"})"}});
  client->begin("en", {});
  client->feed(std::vector<float>{0.1f});
  ASSERT_TRUE(waitForStream([](const Stream& s) { return s.audio.size() == 1; }));
  // The stream has to be open before the drop, or finish would return at once for lack of the
  // ready message and prove nothing about the loss.
  ASSERT_TRUE(waitOpened());
  relay.drop();
  const auto started = std::chrono::steady_clock::now();
  // Whether the loss is seen before finish or during its wait, finish does not wait it out.
  EXPECT_EQ(client->finish(30), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(SttStreamClientTest, ARefusedConnectionGivesNoText) {
  std::string address;
  {
    // Destroyed at the end of this block, which leaves an address with a port that was just in use
    // and has no listener now.
    testing::LoopbackRelay gone;
    address = gone.address();
  }
  auto refused = makeClient(address);
  ASSERT_TRUE(refused);
  refused->begin("en", {});
  refused->feed(std::vector<float>{0.1f});
  EXPECT_EQ(refused->finish(30), std::nullopt);
  EXPECT_EQ(refused->lastRoute(), DictationRoute::local);
}

TEST_F(SttStreamClientTest, CancelClosesTheStreamAndANewDictationStartsAfresh) {
  // The final comes right after ready, so the client may already hold "stale" when cancel is
  // called; it must not show up in the next dictation.
  relay.sayOnConnect({{R"({"t":"ready"})"}, {final("stale")}});
  client->begin("en", {});
  client->feed(std::vector<float>{0.1f});
  ASSERT_TRUE(waitForStream([](const Stream& s) { return s.audio.size() == 1; }));
  client->cancel();
  ASSERT_TRUE(waitForStream([](const Stream& s) { return s.closed; }));
  EXPECT_EQ(relay.streams().back().closeCode, closeGoingAway);
  // Cancel closes without sending the end message, unlike a finish on an open stream.
  EXPECT_TRUE(relay.streams().back().texts.empty());
  EXPECT_EQ(client->finish(1), std::nullopt) << "no stream after cancel";

  relay.sayOnConnect({{R"({"t":"ready"})"}});
  relay.sayOnEnd({{final("fresh")}, {R"({"t":"done"})"}});
  client->begin("es", {});
  client->feed(std::vector<float>{0.1f});
  ASSERT_TRUE(relay.waitFor(
      [](const std::vector<Stream>& s) { return s.size() == 2 && s.back().audio.size() == 1; }));
  ASSERT_TRUE(waitOpened());
  // Exactly "fresh": text left from the cancelled stream would stand in front of it.
  EXPECT_EQ(client->finish(10), "fresh");
  EXPECT_EQ(relay.streams().back().url.query(), "lang=es");
}

// With no stream begun, finish returns without a text, feed and cancel have no effect, and the
// relay sees no connection at all.
TEST_F(SttStreamClientTest, FinishWithoutBeginAnswersNothing) {
  EXPECT_EQ(client->finish(5), std::nullopt);
  client->feed(std::vector<float>{0.1f});
  client->cancel();
  EXPECT_EQ(client->lastRoute(), DictationRoute::local);
  EXPECT_TRUE(relay.streams().empty());
}

}  // namespace
}  // namespace quendrile::dictation::cloud
