// The wire form of the dictation-channel arguments both sides spell from one declaration.
#include "platform/channel/dictation_arguments.h"

#include <gtest/gtest.h>

namespace quendrile::channel::dictation {
namespace {

TEST(DictationArguments, WireForms) {
  EXPECT_EQ(SetHistoryCapture::method, "setHistoryCapture");
  EXPECT_EQ(SetHistoryCapture::arguments(true), Value::map({{"enabled", true}}));
  EXPECT_EQ(SetHistoryCapture::arguments(false), Value::map({{"enabled", false}}));
  EXPECT_EQ(SetSoundFeedback::method, "setSoundFeedback");
  EXPECT_EQ(SetSoundFeedback::arguments(true), Value::map({{"enabled", true}}));
  EXPECT_EQ(SetVoiceBar::method, "setVoiceBar");
  EXPECT_EQ(SetVoiceBar::arguments(false), Value::map({{"on", false}}));
  EXPECT_EQ(SetLaunchAtLogin::method, "setLaunchAtLogin");
  EXPECT_EQ(SetLaunchAtLogin::arguments(true), Value::map({{"enabled", true}}));
  EXPECT_EQ(SetKeyboardCopy::method, "setKeyboardCopy");
  EXPECT_EQ(SetKeyboardCopy::arguments({{"qd.a", "A"}, {"qd.b", "비"}}),
            Value::map({{"copy", Value::map({{"qd.a", "A"}, {"qd.b", "비"}})}}));
  EXPECT_EQ(SetKeyboardCopy::arguments({}), Value::map({{"copy", Value::Map{}}}));
}

}  // namespace
}  // namespace quendrile::channel::dictation
