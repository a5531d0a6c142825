/*
 * Runs the Qwen pipe transport against a scripted helper process and checks how each request ends:
 * with a text, a failure kind or a write's errno. A test writes a JSON script into the model
 * folder, makes a transport, then sends samples through `run`, or through `runAsync` when it has
 * to act while the request is under way. The script goes in before the request that launches the
 * helper. Deadlines and the kill after SIGTERM wait on a manual queue, so a test passes minutes at
 * once, while the helper's own delays take real time.
 */
#include "Quendrile/dictation/engines/qwen/qwen_pipe_transport.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <variant>

#include "Quendrile/dictation/engines/qwen/tests/qwen_engine_support.h"
#include "helpers/qwen/scripted_runner.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::dictation {
namespace {

using Kind = QwenPipeTransport::FailureKind;
using testing::ScriptedModelFolder;
using Outcome = std::variant<QwenPipeTransport::Answer, Kind, int>;  // int: a write's errno

// A sawtooth that starts again at 0 after 320 samples and peaks at 319/640, just under 0.5.
std::vector<float> ramp(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i % 320) / 640.0f;
  return samples;
}

// The transport gets a raw pointer to `queue_` and a hook that captures the fixture, so it must
// not outlive either. `launches_` and `onLaunch_` are declared after `transport_` and would be
// destroyed before it; the reset in TearDown drops the transport while both still exist.
class QwenTransport : public ::testing::Test {
 protected:
  QwenTransport() : folder_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

  void TearDown() override {
    transport_.reset();
    // Time on this queue moves only by hand: without this step the kill of a helper that ignored
    // SIGTERM would stay pending and the wait below would fail.
    queue_.advanceBy(dispatch::seconds(QwenPipeTransport::terminateGraceSeconds));
    EXPECT_TRUE(testing::waitFor([] { return testing::childProcesses().empty(); }))
        << "a helper outlived its transport";
  }

  // Replaces the previous transport but leaves `launches_` as it is, so the count runs over all
  // transports of one test.
  QwenPipeTransport& transport(std::string executable = QUENDRILE_QWEN_HELPER_SCRIPTED) {
    QwenPipeTransport::Options options;
    options.executable = std::move(executable);
    options.modelFolder = folder_.path().string();
    options.deadlines = &queue_;
    options.afterLaunchBeforePublish = [this] {
      ++launches_;
      if (onLaunch_) onLaunch_();
    };
    transport_ = QwenPipeTransport::make(std::move(options));
    return *transport_;
  }

  // Turns the two expected exception types into values, so a test can compare outcomes with
  // EXPECT_EQ, also those that come from another thread. Other exceptions pass through.
  Outcome run(const std::vector<float>& samples, std::function<bool()> permit = {}) {
    try {
      return transport_->transcribe(samples, permit);
    } catch (const QwenPipeTransport::Failure& failure) {
      return failure.kind();
    } catch (const std::system_error& error) {
      return error.code().value();
    }
  }

  // The thread owns its samples, since the caller's vector may be gone before it reads them. A
  // future from std::async blocks in its destructor until the request ends, so a test should
  // cancel the request or let it time out before leaving.
  std::future<Outcome> runAsync(std::vector<float> samples) {
    return std::async(std::launch::async,
                      [this, samples = std::move(samples)] { return run(samples); });
  }

  // The request deadline is armed (the only delayed work, `seconds` ahead).
  bool requestDeadlineArmed(double seconds) {
    // Polls because the request runs on another thread. While the 120 s startup deadline is the
    // pending one, the time comparison fails for the values used here, so true means the helper
    // has become ready and the request itself is being timed.
    return testing::waitFor([&] {
      return queue_.delayedCount() == 1 &&
             queue_.nextDeadline() == queue_.clock().uptime() + dispatch::seconds(seconds);
    });
  }

  dispatch::ManualQueue queue_{"qwen-deadlines"};
  ScriptedModelFolder folder_;
  std::shared_ptr<QwenPipeTransport> transport_;
  // Atomic because the hook may run on the thread of `runAsync` while the test reads the count.
  std::atomic<int> launches_{0};
  std::function<void()> onLaunch_;
};

// A failure becomes "<failed>", so a text comparison reports a mismatch instead of throwing
// bad_variant_access.
std::string text(const Outcome& outcome) {
  const auto* answer = std::get_if<QwenPipeTransport::Answer>(&outcome);
  return answer != nullptr ? answer->text : "<failed>";
}

// `steps` must already be joined by commas; the helper plays them in order, so a normal exchange
// is `ready`, `readRequest`, then the answer.
std::string rawScript(const std::string& steps) { return R"({"raw":[)" + steps + "]}"; }
const std::string ready = R"({"step":"write","payload":"{\"type\":\"ready\"}"})";
const std::string readRequest = R"({"step":"read"})";

// Quotes a payload for use inside the script: `{"type"` becomes `{\"type\"`. Just quotes and
// backslashes are escaped, so a payload must hold no control characters. `length` goes in as a
// bare number that overrides the frame's length: an empty payload with "0" declares a frame of 0
// bytes. `{id}` in a payload stands for the id of the request being answered.
std::string writeStep(const std::string& payload, const std::string& length = "") {
  std::string escaped;
  for (char c : payload) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"({"step":"write","payload":")" + escaped + "\"" +
         (length.empty() ? "" : R"(,"length":)" + length) + "}";
}

TEST_F(QwenTransport, AnswersAndFailuresFollowTheWire) {
  const auto samples = ramp(1600);
  const std::string checksum = qwen::sampleChecksumText(samples);
  // An answer frame of exactly 65,536 bytes.
  const std::string emptyResult = R"({"type":"result","id":1,"text":"","language":""})";
  // The empty result is 48 bytes, which leaves 65,488 for the text. The sum counts on a one-digit
  // id, which holds for a new transport's first request.
  const std::string longText(65'536 - emptyResult.size(), 'x');
  struct Case {
    const char* name;
    std::string script;
    std::variant<std::string, Kind> expected;
  };
  // A string is the text of a successful answer, a Kind the expected failure. A helper that
  // closes, crashes or opens with a valid object other than ready counts as crashed; a frame with
  // a bad length, bad JSON or a wrong or missing field counts as malformed. The limit is tested
  // from both sides: 65,536 bytes pass, 65,537 do not.
  const std::vector<Case> cases = {
      {"scripted answer", "{}", checksum},
      {"answer frame of exactly 65,536 bytes", R"({"answers":[{"text":")" + longText + R"("}]})",
       longText},
      {"raw result",
       rawScript(
           ready + "," + readRequest + "," +
           writeStep(R"({"type":"result","id":{id},"text":"ok","language":"English","extra":1})")),
       "ok"},
      {"model cannot load", R"({"failLoad":true})", Kind::crashed},
      {"closed before ready", rawScript(R"({"step":"close"})"), Kind::crashed},
      {"first frame not ready", rawScript(writeStep(R"({"type":"result","id":1})")), Kind::crashed},
      {"first frame length 0", rawScript(writeStep("", "0")), Kind::malformed},
      {"first frame not an object", rawScript(writeStep("[1]")), Kind::malformed},
      {"answer length 0", rawScript(ready + "," + readRequest + "," + writeStep("", "0")),
       Kind::malformed},
      {"answer length 65,537",
       rawScript(ready + "," + readRequest + "," + writeStep(std::string(65'537, ' '))),
       Kind::malformed},
      {"answer with another id",
       rawScript(ready + "," + readRequest + "," +
                 writeStep(R"({"type":"result","id":2,"text":"ok","language":""})")),
       Kind::malformed},
      {"answer id 1.0 is no integer",
       rawScript(ready + "," + readRequest + "," +
                 writeStep(R"({"type":"result","id":{id}.0,"text":"ok","language":""})")),
       Kind::malformed},
      {"answer without language",
       rawScript(ready + "," + readRequest + "," +
                 writeStep(R"({"type":"result","id":{id},"text":"ok"})")),
       Kind::malformed},
      {"answer not JSON", rawScript(ready + "," + readRequest + "," + writeStep("{\"type\"")),
       Kind::malformed},
      {"answer not an object", rawScript(ready + "," + readRequest + "," + writeStep("[]")),
       Kind::malformed},
      {"closed while transcribing", rawScript(ready + "," + readRequest + R"(,{"step":"close"})"),
       Kind::crashed},
      {"incomplete transcription", R"({"answers":[{"tokens":8192}]})", Kind::malformed},
      {"answer too long for a frame", R"({"answers":[{"text":"x","repeat":70000}]})",
       Kind::malformed},
      {"helper crashes", R"({"answers":[{"crash":true}]})", Kind::crashed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.write(c.script);
    transport();
    const Outcome outcome = run(samples);
    if (const auto* expectedText = std::get_if<std::string>(&c.expected)) {
      EXPECT_EQ(text(outcome), *expectedText);
      EXPECT_TRUE(transport_->helperPid().has_value()) << "a healthy helper is kept";
    } else {
      ASSERT_TRUE(std::holds_alternative<Kind>(outcome)) << text(outcome);
      EXPECT_EQ(std::get<Kind>(outcome), std::get<Kind>(c.expected));
      EXPECT_FALSE(transport_->helperPid().has_value()) << "a failed request costs the helper";
    }
    EXPECT_FALSE(transport_->isBusy());
    // Ends this case's helper before the next script is written. The framework calls TearDown once
    // more after the test, when the pointer is already empty and the reset does nothing.
    TearDown();
  }
}

// 14,400,001 is one sample more than 900 s at 16 kHz. Both bad counts are refused before a launch,
// and a capture of exactly `maxSamples` still gets its checksum back.
TEST_F(QwenTransport, SampleCountsOutsideTheLimitsNeverReachAHelper) {
  transport();
  for (std::size_t count : {std::size_t{0}, std::size_t{14'400'001}}) {
    EXPECT_EQ(run(std::vector<float>(count)), Outcome(Kind::oversized));
  }
  EXPECT_EQ(launches_, 0);
  const auto largest = ramp(QwenPipeTransport::maxSamples);
  EXPECT_EQ(text(run(largest)), qwen::sampleChecksumText(largest));
}

// The answer with id 99 costs the first helper, so the second request launches another one, which
// plays the new script. The third request finds that helper ready and keeps its pid: three
// requests, two launches.
TEST_F(QwenTransport, AReadyHelperServesTheNextRequestAndAFailedOneIsReplaced) {
  folder_.write(rawScript(ready + "," + readRequest + "," +
                          writeStep(R"({"type":"result","id":99,"text":"ok","language":""})")));
  transport();
  EXPECT_EQ(run(ramp(1600)), Outcome(Kind::malformed));
  folder_.write("{}");
  const auto samples = ramp(3200);
  EXPECT_EQ(text(run(samples)), qwen::sampleChecksumText(samples));
  const auto pid = transport_->helperPid();
  EXPECT_EQ(text(run(samples)), qwen::sampleChecksumText(samples));
  EXPECT_EQ(transport_->helperPid(), pid);
  EXPECT_EQ(launches_, 2);
}

// A missing program and a relative path are both unavailable, while a refused permit is a
// cancellation. The launch count covers all three transports.
TEST_F(QwenTransport, RefusesWithoutAHelperProgramOrPermit) {
  transport("/nonexistent/quendrile-qwen-helper");
  EXPECT_EQ(run(ramp(1600)), Outcome(Kind::unavailable));
  transport("relative/quendrile-qwen-helper");
  EXPECT_EQ(run(ramp(1600)), Outcome(Kind::unavailable));
  transport();
  EXPECT_EQ(run(ramp(1600), [] { return false; }), Outcome(Kind::cancelled));
  EXPECT_EQ(launches_, 0);
}

TEST_F(QwenTransport, ASecondRequestWhileOneRunsIsUnavailable) {
  folder_.write(R"({"answers":[{"delayMs":60000}]})");
  transport();
  auto first = runAsync(ramp(1600));
  // Without this wait the second request could take the transport first and the refusal would land
  // on the wrong one.
  ASSERT_TRUE(testing::waitFor([&] { return transport_->isBusy(); }));
  EXPECT_EQ(run(ramp(1600)), Outcome(Kind::unavailable));
  transport_->cancelRequests();
  EXPECT_EQ(first.get(), Outcome(Kind::cancelled));
}

TEST_F(QwenTransport, CancellingEndsTheHelperAndReportsCancelled) {
  folder_.write(R"({"answers":[{"delayMs":60000}]})");
  transport();
  auto request = runAsync(ramp(16'000));
  ASSERT_TRUE(requestDeadlineArmed(60));
  // Read before cancelling, because the transport gives up its pid when the request fails. The
  // armed deadline shows that a helper is there to read it from.
  const pid_t pid = *transport_->helperPid();
  transport_->cancelRequests();
  EXPECT_EQ(request.get(), Outcome(Kind::cancelled));
  EXPECT_TRUE(
      testing::waitFor([pid] { return !testing::isRunning(pid); }, std::chrono::seconds(1)));
}

TEST_F(QwenTransport, AHelperIgnoringSigtermIsKilledOneSecondLater) {
  folder_.write(R"({"ignoreTerm":true,"answers":[{"delayMs":60000}]})");
  transport();
  auto request = runAsync(ramp(16'000));
  ASSERT_TRUE(requestDeadlineArmed(60));
  const pid_t pid = *transport_->helperPid();
  transport_->cancelRequests();
  // The manual clock stands still during these 300 ms, so the request stays pending on a helper
  // that will not go. The kill comes when the queue reaches 1 s: not at 0.999, but with the last
  // 0.001.
  EXPECT_EQ(request.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_TRUE(testing::isRunning(pid)) << "SIGTERM is ignored";
  queue_.advanceBy(dispatch::seconds(0.999));
  EXPECT_TRUE(testing::isRunning(pid));
  queue_.advanceBy(dispatch::seconds(0.001));
  EXPECT_EQ(request.get(), Outcome(Kind::cancelled));
  EXPECT_TRUE(
      testing::waitFor([pid] { return !testing::isRunning(pid); }, std::chrono::seconds(1)));
}

TEST_F(QwenTransport, CancelledWhileLaunchingEndsTheNewHelper) {
  transport();
  // The hook runs when the process exists but is not yet published, so the cancellation arrives in
  // the middle of the launch. The request must still notice it and end the process it has just
  // started.
  onLaunch_ = [this] { transport_->cancelRequests(); };
  EXPECT_EQ(run(ramp(1600)), Outcome(Kind::cancelled));
  EXPECT_FALSE(transport_->helperPid().has_value());
}

TEST_F(QwenTransport, NoReadyFrameWithinTheStartupTimeoutTimesOut) {
  folder_.write(R"({"loadDelayMs":60000})");
  transport();
  auto request = runAsync(ramp(1600));
  ASSERT_TRUE(testing::waitFor([&] { return transport_->helperPid().has_value(); }));
  // Advancing before the deadline is armed would move the clock without using up any of the 120 s.
  ASSERT_TRUE(testing::waitFor([&] { return queue_.delayedCount() == 1; }));
  queue_.advanceBy(dispatch::seconds(119.9));
  EXPECT_EQ(request.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  queue_.advanceBy(dispatch::seconds(0.1));
  EXPECT_EQ(request.get(), Outcome(Kind::timedOut));
}

TEST_F(QwenTransport, TheRequestDeadlineGrowsWithTheAudio) {
  struct Case {
    double audioSeconds;
    double deadline;
  };
  // The rows fit max(60, 30 + 2 × seconds): 15 s gives exactly 60, 16 s gives 62, 100 s gives 230
  // and 900 s gives 1,830.
  for (const Case& c :
       {Case{0.1, 60}, Case{10, 60}, Case{15, 60}, Case{16, 62}, Case{100, 230}, Case{900, 1830}}) {
    EXPECT_EQ(
        QwenPipeTransport::computedDeadline(static_cast<std::size_t>(c.audioSeconds * 16'000)),
        c.deadline)
        << c.audioSeconds;
  }
  // A live request of 100 s of audio runs out at 230 s.
  folder_.write(R"({"answers":[{"delayMs":60000}]})");
  transport();
  auto request = runAsync(ramp(1'600'000));
  ASSERT_TRUE(requestDeadlineArmed(230));
  queue_.advanceBy(dispatch::seconds(229.9));
  EXPECT_EQ(request.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  queue_.advanceBy(dispatch::seconds(0.1));
  EXPECT_EQ(request.get(), Outcome(Kind::timedOut));
}

TEST_F(QwenTransport, WritingToAGoneHelperIsABrokenPipeNotASignal) {
  // This test process keeps SIGPIPE at its default: a signal would end it.
  ASSERT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  folder_.write(rawScript(ready + R"(,{"step":"close"})"));
  transport();
  // The helper closes without reading, and the long capture gives the close time to meet a write
  // still in progress. Which side notices first depends on timing, so both a write error and a
  // crash are accepted.
  const Outcome outcome = run(ramp(1'600'000));
  ASSERT_TRUE(std::holds_alternative<int>(outcome) || std::holds_alternative<Kind>(outcome));
  if (const int* error = std::get_if<int>(&outcome)) {
    EXPECT_TRUE(*error == EPIPE || *error == ECONNRESET) << *error;
  } else {
    EXPECT_EQ(std::get<Kind>(outcome), Kind::crashed);  // the close was seen before a write
  }
}

}  // namespace
}  // namespace quendrile::dictation
