// What the end-to-end suites on a test desktop share: one application per suite on a desktop
// of its own, and a dictation held on the hotkey into another application's window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Quendrile/app/testing/desktop_harness.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/testing/fixture_gate.h"
// The X headers come last: their macros clash with names above.
#include <X11/keysym.h>

namespace quendrile::app::testing {

using namespace std::chrono_literals;

// Holds Right Alt on `harness`'s desktop while the clean sentence plays into the microphone and
// releases it after a margin; `whileHolding` runs once the speech has played, before the release.
inline void speakOnTheHotkey(DesktopHarness* harness, const std::function<std::string()>& trace,
                             const std::function<void()>& whileHolding = {}) {
  auto& keyboard = harness->keyboard();
  keyboard.press(XK_Alt_R);
  keyboard.sync();
  ASSERT_TRUE(spinUntil([&] { return harness->sawState("listening"); })) << trace();
  auto player = harness->pulse().play(dictation::fixtures::spokenWav(DesktopHarness::cleanText));
  ASSERT_TRUE(spinUntil([&] { return player->exited(); }, 30s));
  if (whileHolding) whileHolding();
  spinFor(500ms);  // the margin after the speech
  keyboard.release(XK_Alt_R);
  keyboard.sync();
}

// Seconds from the last `from` state to the last `to` state the interface heard, for the
// figures a test prints; nothing when either was not heard.
inline std::optional<double> secondsBetween(const DesktopHarness& harness, const std::string& from,
                                            const std::string& to) {
  const auto words = harness.stateWords();
  const auto lastOf = [&](const std::string& word) {
    return std::find(words.rbegin(), words.rend(), word);
  };
  const auto first = lastOf(from);
  const auto second = lastOf(to);
  if (first == words.rend() || second == words.rend()) return std::nullopt;
  const auto& times = harness.stateTimes();
  const std::chrono::duration<double> between =
      times[words.rend() - second - 1] - times[words.rend() - first - 1];
  return between.count();
}

// Speech held on the hotkey on `harness`'s desktop is pasted into another application, and
// the interface hears of it.
inline void speechHeldOnTheHotkeyIsPasted(DesktopHarness* harness,
                                          const std::function<std::string()>& trace) {
  auto target = harness->launch("paste-only", {"--clipboard", "before"});
  ASSERT_TRUE(target);
  ASSERT_TRUE(spinUntil([&] { return target->saw("clipboard: before"); })) << target->logText();

  speakOnTheHotkey(harness, trace);
  if (::testing::Test::HasFatalFailure()) return;

  ASSERT_TRUE(spinUntil(
      [&] { return target->saw(std::string("text: ") + DesktopHarness::cleanText); }, 120s))
      << target->logText() << trace();
  // The interface hears of it once the text is in.
  ASSERT_TRUE(spinUntil([&] { return harness->sawState("finished"); }, 10s)) << trace();
  const auto& finished = harness->lastState("finished")->asMap();
  EXPECT_EQ(finished.at("text"), channel::Value(DesktopHarness::cleanText));
  EXPECT_EQ(finished.at("outcome"), channel::Value("pasted"));
  std::printf("pasted %.2f s after the speech ended\n",
              secondsBetween(*harness, "processing", "finished").value_or(-1));
  EXPECT_EQ(finished.at("raw"), channel::Value(DesktopHarness::heardText));
  // The target's own clipboard content comes back after the paste.
  EXPECT_TRUE(spinUntil([&] { return target->last("clipboard: ") == "before"; }, 10s))
      << target->logText();
  // The interface has shown the result: the next dictation may begin.
  EXPECT_EQ(harness->call("acknowledge"), channel::Value());
}

// One application on one test desktop per suite, under `Folder`; with `Qwen` its local engine
// is the scripted Qwen helper over a test model.
// `Prepare`, when given, readies the harness (in the suite's folder) before the start.
template <const char* Folder, bool Qwen,
          void (*Prepare)(DesktopHarness&, const std::filesystem::path&) = nullptr>
class DesktopSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    harness = new DesktopHarness(platform::testing::testFolder(Folder), QUENDRILE_TEXT_TARGET);
    if (Qwen) harness->useScriptedQwen(QUENDRILE_QWEN_HELPER_SCRIPTED);
    if constexpr (Prepare != nullptr) Prepare(*harness, platform::testing::testFolder(Folder));
    if (harness->ready()) failure = harness->startApplication();
  }
  static void TearDownTestSuite() {
    delete harness;
    harness = nullptr;
  }

 protected:
  void SetUp() override {
    QUENDRILE_REQUIRE_FIXTURE(harness->ready(), harness->why());
    ASSERT_FALSE(failure) << *failure << ::testing::PrintToString(harness->shellLog());
    harness->clearStates();
  }

  static std::string trace() {
    return ::testing::PrintToString(harness->stateWords()) +
           ::testing::PrintToString(harness->shellLog());
  }

  static inline DesktopHarness* harness = nullptr;
  static inline std::optional<std::string> failure;
};

}  // namespace quendrile::app::testing
