// A recognition that does not end, on a real X server: the application started in this process
// with a scripted Whisper model that says one word forever and a deadline of a few seconds;
// the hotkey pressed through XTEST and speech played into a private PulseAudio daemon's
// microphone. The dictation shows "Working" until the deadline and then fails with its own
// reason and text; the cancel key stops the recognition itself, not only the dictation.
// clang-format off
#include <gtest/gtest.h>
#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include "Quendrile/app/testing/desktop_harness.h"
#include "Quendrile/app/tests/desktop_suite.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include <X11/keysym.h>
// clang-format on

namespace quendrile::app {
namespace {

using channel::Value;
using testing::DesktopHarness;
using testing::spinFor;
using testing::spinUntil;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double deadlineSeconds = 4;

void loopingModelAndShortDeadline(DesktopHarness& harness, const std::filesystem::path&) {
  harness.useWhisperModel(dictation::fixtures::loopingModel());
  dictation::RecognitionLimits limits;
  limits.deadlineSeconds = {deadlineSeconds, 0};
  limits.decoderSteps = {1e9, 0};
  harness.useRecognitionLimits(limits);
}

constexpr char folder[] = "app-bounded-recognition";
using BoundedRecognition = testing::DesktopSuite<folder, false, &loopingModelAndShortDeadline>;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor seconds this process has used, all its threads together.
double processorSeconds() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// How busy the process is over the next `window` of wall time, in processors.
double busyProcessors(std::chrono::milliseconds window = 200ms) {
  const double before = processorSeconds();
  const auto start = Clock::now();
  spinFor(window);
  return (processorSeconds() - before) / secondsSince(start);
}

// Speaks on the hotkey and answers when the recognition began (the "processing" state).
std::optional<Clock::time_point> dictateIntoTheLoop(DesktopHarness* harness,
                                                    const std::function<std::string()>& trace) {
  testing::speakOnTheHotkey(harness, trace);
  if (::testing::Test::HasFatalFailure()) return std::nullopt;
  if (!spinUntil([&] { return harness->sawState("processing"); }, 10s)) return std::nullopt;
  const auto words = harness->stateWords();
  const auto at = std::find(words.begin(), words.end(), "processing") - words.begin();
  return harness->stateTimes()[static_cast<std::size_t>(at)];
}

TEST_F(BoundedRecognition, ARecognitionThatNeverEndsFailsAtItsDeadlineShowingWorkingUntilThen) {
  const auto began = dictateIntoTheLoop(harness, trace);
  ASSERT_TRUE(began) << trace();
  // Until the failure the status item says the dictation is being worked on.
  int looks = 0;
  // The status item may hear of the failure a moment before this test's state list does.
  const std::string failureText = "Could not understand that \xE2\x80\x94 try again";
  while (!harness->sawState("failed") && secondsSince(*began) < deadlineSeconds + 30) {
    const std::string tip = harness->trayToolTip().toStdString();
    if (tip == failureText && secondsSince(*began) >= deadlineSeconds - 0.5) break;
    EXPECT_EQ(tip, "Working") << secondsSince(*began) << " s in";
    ++looks;
    spinFor(100ms);
  }
  ASSERT_TRUE(spinUntil([&] { return harness->sawState("failed"); }, 5s)) << trace();
  EXPECT_GT(looks, 10);
  const double took = secondsSince(*began);
  const auto& failed = harness->lastState("failed")->asMap();
  EXPECT_EQ(failed.at("reason"), Value("unfinished"));
  EXPECT_EQ(failed.at("message"),
            Value("Recognition did not finish: it ran past its deadline of 4.0 s"));
  EXPECT_EQ(failed.at("canRetry"), Value(true));
  EXPECT_GE(took, deadlineSeconds - 0.5);
  EXPECT_LT(took, deadlineSeconds + 5);
  std::printf("[ figures  ] failed %.2f s after the recognition began (deadline %.0f s)\n", took,
              deadlineSeconds);
  EXPECT_TRUE(spinUntil(
      [&] { return harness->trayToolTip() == "Could not understand that \xE2\x80\x94 try again"; },
      5s))
      << harness->trayToolTip().toStdString();
  EXPECT_FALSE(harness->sawState("idle")) << trace();
  EXPECT_EQ(harness->call("acknowledge"), Value());
}

TEST_F(BoundedRecognition, TheCancelKeyTwiceStopsTheRecognitionItself) {
  const auto began = dictateIntoTheLoop(harness, trace);
  ASSERT_TRUE(began) << trace();
  spinFor(1s);
  // The recognition is at work: the process keeps a processor or more busy.
  const double before = busyProcessors();
  ASSERT_GT(before, 0.5) << trace();

  auto& keyboard = harness->keyboard();
  const auto pressed = Clock::now();
  keyboard.tap({XK_Escape});
  keyboard.tap({XK_Escape});
  keyboard.sync();
  ASSERT_TRUE(spinUntil([&] { return harness->sawState("idle"); }, 5s)) << trace();
  // The recognition stopped once the process is quiet again.
  double after = before;
  while (secondsSince(pressed) < deadlineSeconds + 10 && (after = busyProcessors(100ms)) > 0.25) {
  }
  const double stopped = secondsSince(pressed);
  EXPECT_LT(after, 0.25);
  EXPECT_LT(stopped, 2.0) << "busy at " << after << " processors";
  std::printf(
      "[ figures  ] quiet %.2f s after the first cancel key (%.1f processors busy before)\n",
      stopped, before);
  EXPECT_FALSE(harness->sawState("failed")) << trace();
}

}  // namespace
}  // namespace quendrile::app
