// The native road of the end-to-end test with Qwen as the local engine: the scripted Qwen
// helper over a test model recognises the speech held on the hotkey, and the text is pasted
// into another application. A process of its own: one test desktop per process.
#include <gtest/gtest.h>

#include "Quendrile/app/tests/desktop_suite.h"

namespace quendrile::app {
namespace {

using channel::Value;
using testing::DesktopSuite;
using testing::speechHeldOnTheHotkeyIsPasted;

constexpr char qwenFolder[] = "app-qwen-end-to-end";
using DesktopQwenEndToEnd = DesktopSuite<qwenFolder, true>;

TEST_F(DesktopQwenEndToEnd, SpeechHeldOnTheHotkeyIsRecognisedByTheQwenHelperAndPasted) {
  const auto status = harness->call("asrStatus");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->asMap().at("selected"), Value("qwen"));
  EXPECT_EQ(status->asMap().at("supported"), Value(true));
  speechHeldOnTheHotkeyIsPasted(harness, trace);
}

}  // namespace
}  // namespace quendrile::app
