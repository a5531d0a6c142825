// The reset notice's lines: each reset setting by its name in the pane and the value it holds
// now, in the copy's words; list settings that lost entries; settings never shown have no line.
#include "interface/screens/settings/reverted_notice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quendrile::screens {
namespace {

// Settings in their stored form, such as "30d" or "RightAlt", which the notice has to turn into
// readable words. Cloud dictation and the board shortcut are not set here; they keep their initial
// values, and the table expects Off for both.
native::AppSettings defaults() {
  native::AppSettings s;
  s.hotkey = "RightAlt";
  s.trigger = "push_to_talk";
  s.language = "auto";
  s.insertion = "direct";
  s.processing = "exact_clean";
  s.inputDevice = "system";
  s.history = "30d";
  s.launchAtLogin = true;
  s.soundFeedback = true;
  s.voiceBar = true;
  s.localAsrEngine = "whisper";
  s.cancelKey = "escape";
  s.appearance = "system";
  s.quicknoteHotkey = "none";
  s.stickyFadeDays = 14;
  return s;
}

TEST(RevertedNoticeTest, EachSettingIsNamedWithItsValueNow) {
  struct Case {
    // The key as it is stored, which can differ from the field it leads to: history_retention is
    // read from history, where "30d" becomes "30 days".
    std::string key;
    QString line;
    // An empty function tests as false, so a case without a change runs on the plain defaults.
    std::function<void(native::AppSettings&)> change = {};
  };
  const std::vector<Case> cases = {
      {"history_retention", "Keep history was reset to 30 days"},
      {"hotkey", "Shortcut was reset to Right Alt"},
      {"hotkey", "Shortcut was reset to Ctrl+Super+Space",
       [](native::AppSettings& s) { s.hotkey = "Control+Meta+Space"; }},
      {"trigger_mode", "How the shortcut works was reset to Hold to talk"},
      {"language", "Language was reset to Detect from what I say"},
      {"insertion_mode", "Insertion was reset to Type at the cursor, fall back to the clipboard"},
      {"input_device", "Input device was reset to System default"},
      {"sound_feedback", "Sound cues was reset to On"},
      {"cloud_dictation", "Cloud dictation was reset to Off"},
      {"local_asr_engine", "On-device speech engine was reset to Whisper"},
      {"cancel_key", "Cancel key was reset to Escape"},
      {"appearance", "Appearance was reset to Match the system"},
      {"quicknote_hotkey", "Quick Note shortcut was reset to Off"},
      {"sticky_board_hotkey", "Board shortcut was reset to Off"},
      {"sticky_fade_days", "Dim old notes was reset to After 14 days"},
      {"app_context", "Apps: entries that could not be read were removed"},
      {"tone", "Tone: entries that could not be read were removed"},
      {"launch_at_login_synced", ""},
      {"first_run_pending", ""},
      {"input_device_recent", ""},
  };
  const native::SettingsCopy english;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    native::AppSettings settings = defaults();
    if (c.change) c.change(settings);
    // The reason is handed in, but no expected line contains it. The value comes from the settings
    // as they are now: the same key "hotkey" gives Right Alt by default and Ctrl+Super+Space once
    // the field holds Control+Meta+Space.
    EXPECT_EQ(revertedBody({{c.key, "the core's reason"}}, settings, english), c.line);
  }
}

TEST(RevertedNoticeTest, LinesFollowTheCoresOrderOnceEach) {
  const native::SettingsCopy english;
  EXPECT_EQ(revertedBody({}, defaults(), english), "");
  // Four resets give two lines. first_run_pending has no line and leaves no blank one behind, and
  // the second history_retention is dropped even though its reason differs, so the key alone
  // decides what counts as a repeat.
  EXPECT_EQ(revertedBody({{"history_retention", "a"},
                          {"first_run_pending", "b"},
                          {"voice_bar", "c"},
                          {"history_retention", "d"}},
                         defaults(), english),
            "Keep history was reset to 30 days\nVoice bar was reset to On");
}

}  // namespace
}  // namespace quendrile::screens
