// Sentence after sentence on a desktop as users have it (Xvfb with openbox, a private PulseAudio
// daemon, the scripted Whisper model): six dictations into one Qt line under a menu bar, each
// begun a shorter time after the last one's text arrived, down to none at all. Each arrives as
// typed text, once and in order; the user's clipboard is theirs again at the end; with the
// accessibility bus the sentences are set apart by single spaces, without it they are joined as
// they always were. The same again under a processor load.
// clang-format off
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "Quendrile/app/testing/desktop_harness.h"
#include "Quendrile/app/tests/desktop_suite.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/testing/child_process.h"
#include <X11/keysym.h>
// clang-format on

namespace quendrile::app {
namespace {

using channel::Value;
using testing::DesktopHarness;
using testing::DesktopSuite;
using testing::spinFor;
using testing::spinUntil;
using namespace std::chrono_literals;

std::unique_ptr<platform::testing::WindowManager> windowManager;

void startWindowManager(DesktopHarness& harness, const std::filesystem::path& folder) {
  if (!harness.ready()) return;
  windowManager =
      std::make_unique<platform::testing::WindowManager>(harness.displayName(), folder / "wm");
}

constexpr char sentencesFolder[] = "app-sentences";
class DesktopSentences : public DesktopSuite<sentencesFolder, false, startWindowManager> {
 public:
  static void TearDownTestSuite() {
    DesktopSuite::TearDownTestSuite();
    windowManager.reset();
  }

 protected:
  void SetUp() override {
    DesktopSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string why = windowManager ? windowManager->why() : "no window manager";
    QUENDRILE_REQUIRE_FIXTURE(windowManager && windowManager->ready(), why);
  }

  static int count(const std::string& word) {
    const auto words = harness->stateWords();
    return static_cast<int>(std::count(words.begin(), words.end(), word));
  }

  // One dictation held on the hotkey: pressed, the sentence played, released after a margin;
  // `released` is when the key went up.
  static void dictateOnce(std::chrono::steady_clock::time_point& released) {
    auto& keyboard = harness->keyboard();
    const int listened = count("listening");
    keyboard.press(XK_Alt_R);
    keyboard.sync();
    ASSERT_TRUE(spinUntil([&] { return count("listening") > listened; }, 60s))
        << "the press started no dictation " << trace();
    auto player = harness->pulse().play(dictation::fixtures::spokenWav(DesktopHarness::cleanText));
    ASSERT_TRUE(spinUntil([&] { return player->exited(); }, 30s));
    spinFor(500ms);
    keyboard.release(XK_Alt_R);
    keyboard.sync();
    released = std::chrono::steady_clock::now();
  }

  // Six dictations, begun 3, 2, 1, 0.5, 0.25 and 0 s after the last text arrived, into a line
  // that can (or cannot) be read through the accessibility bus.
  static void sixSentences(bool accessible) {
    auto target = harness->launch("menu", {"--clipboard", "before"}, accessible);
    ASSERT_TRUE(target);
    ASSERT_TRUE(spinUntil([&] { return target->last("clipboard: ") == "before"; }))
        << target->logText();
    // The line must show on the accessibility bus before the first press, as a user's would.
    spinFor(1500ms);
    const std::string sentence = DesktopHarness::cleanText;
    const std::string separator = accessible ? " " : "";
    std::string expected;
    const double gaps[] = {3, 2, 1, 0.5, 0.25, 0};
    for (double gap : gaps) {
      SCOPED_TRACE("begun " + std::to_string(gap) + " s after the last text");
      spinFor(std::chrono::milliseconds(static_cast<int>(gap * 1000)));
      std::chrono::steady_clock::time_point released;
      dictateOnce(released);
      if (HasFatalFailure()) return;
      expected += (expected.empty() ? "" : separator) + sentence;
      // Twice the time a dictation was seen to take on a shared test machine under the load
      // generator (up to 112 s, against 19-42 s without it): a lost or stuck dictation still
      // fails here.
      ASSERT_TRUE(spinUntil([&] { return target->last("text: ") == expected; }, 240s))
          << "expected \"" << expected << "\"\n"
          << target->logText() << trace();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - released;
      std::printf("begun %.2f s after the last text: typed %.2f s after the release\n", gap,
                  took.count());
    }
    // Each dictation had exactly one outcome, and it was typed.
    ASSERT_TRUE(spinUntil([&] { return count("finished") == 6; }, 30s)) << trace();
    for (const auto& state : harness->states()) {
      const auto& map = state.asMap();
      if (map.at("state") != Value("finished")) continue;
      const auto& outcome = map.at("outcome").asText();
      EXPECT_TRUE(outcome == "inserted" || outcome == "pasted") << outcome << trace();
    }
    EXPECT_FALSE(harness->sawState("failed")) << trace();
    // The user's clipboard is theirs again.
    EXPECT_TRUE(spinUntil([&] { return target->last("clipboard: ") == "before"; }, 10s))
        << target->logText();
    spinFor(2500ms);  // long enough for any late restore or paste
    EXPECT_EQ(target->last("text: "), expected);
    EXPECT_EQ(target->last("clipboard: "), "before");
    harness->call("acknowledge");
  }
};

TEST_F(DesktopSentences, SixSentencesInARowLandInOrderAsTypedText) {
  for (bool accessible : {true, false}) {
    SCOPED_TRACE(accessible ? "with the accessibility bus" : "without it");
    harness->clearStates();
    sixSentences(accessible);
    if (HasFatalFailure()) return;
  }
}

TEST_F(DesktopSentences, SixSentencesInARowLandInOrderUnderLoad) {
  platform::testing::ChildProcess load({"stress-ng", "--cpu", "4", "--timeout", "600s", "--quiet"},
                                       {});
  spinFor(500ms);
  ASSERT_FALSE(load.exited()) << "stress-ng did not start";
  sixSentences(true);
}

}  // namespace
}  // namespace quendrile::app
