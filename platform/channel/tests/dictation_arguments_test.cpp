// The wire form of the dictation-channel arguments both sides spell from one declaration.
#include "platform/channel/dictation_arguments.h"

#include <gtest/gtest.h>

namespace quendrile::channel::dictation {
namespace {

// The expected names and keys are written out as literals, so changing a shared constant fails
// here instead of altering both sides unnoticed.
TEST(DictationArguments, WireForms) {
  EXPECT_EQ(kSetHistoryCapture.method, "setHistoryCapture");
  EXPECT_EQ(kSetHistoryCapture.arguments(true), Value::map({{"enabled", true}}));
  EXPECT_EQ(kSetHistoryCapture.arguments(false), Value::map({{"enabled", false}}));
  EXPECT_EQ(kSetSoundFeedback.method, "setSoundFeedback");
  EXPECT_EQ(kSetSoundFeedback.arguments(true), Value::map({{"enabled", true}}));
  EXPECT_EQ(kSetVoiceBar.method, "setVoiceBar");
  // This switch uses the key "on", where the other three use "enabled".
  EXPECT_EQ(kSetVoiceBar.arguments(false), Value::map({{"on", false}}));
  EXPECT_EQ(kSetLaunchAtLogin.method, "setLaunchAtLogin");
  EXPECT_EQ(kSetLaunchAtLogin.arguments(true), Value::map({{"enabled", true}}));
  EXPECT_EQ(SetKeyboardCopy::method, "setKeyboardCopy");
  // The texts sit one level down, under "copy", and non-ASCII text passes through unchanged.
  EXPECT_EQ(SetKeyboardCopy::arguments({{"qd.a", "A"}, {"qd.b", "비"}}),
            Value::map({{"copy", Value::map({{"qd.a", "A"}, {"qd.b", "비"}})}}));
  // With no texts the "copy" member is still sent, holding an empty map.
  EXPECT_EQ(SetKeyboardCopy::arguments({}), Value::map({{"copy", Value::Map{}}}));
}

}  // namespace
}  // namespace quendrile::channel::dictation
