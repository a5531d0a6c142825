/*
 * Turns a list of reverted settings into the body of a notice, one line for each distinct message.
 * revertedBody() asks named() for a setting's translated name and present value, then fills a
 * sentence from the copy with them. The small helpers above named() turn stored values into the
 * labels for them. Keys that named() does not know are left out of the notice.
 */
#include "interface/screens/settings/reverted_notice.h"

#include <QStringList>
#include <map>
#include <optional>
#include <string>

#include "interface/design/shortcut_label.h"

namespace quendrile::screens {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The label of a value among (value, copy key) pairs; the value itself when it has none.
QString labelOf(const native::SettingsCopy& copy, const std::string& value,
                std::initializer_list<std::pair<const char*, const char*>> labels) {
  // The pairs are tried in order and the first match wins.
  for (const auto& [each, key] : labels) {
    if (value == each) return qt(copy.text(key));
  }
  return qt(value);
}

// Does the same as labelOf() for option lists held in the copy. The member pointer says which
// field holds the stored value, since languages keep it in code and processing options in value. A
// value without an option is returned as it is.
template <class Option>
QString optionLabel(const std::vector<Option>& options, const std::string& value,
                    std::string Option::*member) {
  for (const Option& option : options) {
    if (option.*member == value) return qt(option.label);
  }
  return qt(value);
}

QString onOff(const native::SettingsCopy& copy, bool on) {
  return qt(copy.text(on ? "reverted_on" : "reverted_off"));
}

// An empty value and "none" both mean that no shortcut is set, and read as off.
QString shortcut(const native::SettingsCopy& copy, const std::string& value) {
  if (value.empty() || value == "none") return onOff(copy, false);
  return design::shortcutLabel(qt(value));
}

// "30 days" for "30d" (an unreadable value is read as 30 days), else the option's label.
QString retention(const native::SettingsCopy& copy, const std::string& value) {
  // The size test keeps a lone "d" from giving an empty count. For "30d" the last character is cut
  // off and "30" replaces {count}; "forever" does not end in d and goes on to the labels.
  if (value.size() > 1 && value.back() == 'd') {
    return qt(copy.text("reverted_days"))
        .replace(QStringLiteral("{count}"), qt(value.substr(0, value.size() - 1)));
  }
  return labelOf(copy, value, {{"off", "history_off"}, {"forever", "history_forever"}});
}

// The setting's name in the pane and its value now; none for a setting the user never sees.
struct Named {
  QString setting;
  QString value;  // empty: entries were dropped from a list setting
};

// Reads the value from the settings as they are passed in, so the line tells what applies now and
// not what was lost. Each branch pairs the setting's title with its value in words.
std::optional<Named> named(const std::string& key, const native::AppSettings& s,
                           const native::SettingsCopy& copy) {
  const auto text = [&copy](const char* copyKey) { return qt(copy.text(copyKey)); };
  if (key == "hotkey") return Named{text("shortcut"), shortcut(copy, s.hotkey)};
  if (key == "trigger_mode") {
    return Named{
        text("trigger_title"),
        labelOf(copy, s.trigger, {{"toggle", "trigger_toggle"}, {"push_to_talk", "trigger_hold"}})};
  }
  if (key == "language") {
    // "auto" has its own text; other codes are looked up in the language options.
    return Named{text("language"), s.language == "auto"
                                       ? text("language_auto")
                                       : optionLabel(copy.languageOptions, s.language,
                                                     &native::LanguageOption::code)};
  }
  if (key == "insertion_mode") {
    return Named{text("insertion"),
                 labelOf(copy, s.insertion,
                         {{"direct", "insertion_direct"}, {"clipboard", "insertion_clipboard"}})};
  }
  if (key == "processing_mode") {
    return Named{text("processing"),
                 optionLabel(copy.processingOptions, s.processing, &native::CopyOption::value)};
  }
  // This setting and tone are lists, with no single value to show. The empty value makes
  // revertedBody() choose the wording for dropped entries.
  if (key == "app_context") return Named{text("section_app_context"), {}};
  if (key == "tone") return Named{text("section_tone"), {}};
  if (key == "input_device") {
    // Apart from "system", the stored device text is shown unchanged.
    return Named{text("input_device"),
                 s.inputDevice == "system" ? text("input_device_system") : qt(s.inputDevice)};
  }
  if (key == "history_retention") {
    return Named{text("history"), retention(copy, s.history)};
  }
  if (key == "launch_at_login") return Named{text("launch_at_login"), onOff(copy, s.launchAtLogin)};
  if (key == "sound_feedback") return Named{text("sound"), onOff(copy, s.soundFeedback)};
  if (key == "voice_bar") return Named{text("voice_bar"), onOff(copy, s.voiceBar)};
  if (key == "cloud_dictation")
    return Named{text("cloud_dictation"), onOff(copy, s.cloudDictation)};
  if (key == "local_asr_engine") {
    return Named{text("local_engine_title"),
                 labelOf(copy, s.localAsrEngine,
                         {{"whisper", "local_engine_whisper"}, {"qwen", "local_engine_qwen"}})};
  }
  if (key == "cancel_key") {
    // Escape and F13 are written out here as fixed key names and are not taken from the copy. The
    // other two known choices have translated labels.
    return Named{text("cancel_key"), s.cancelKey == "escape" ? QStringLiteral("Escape")
                                     : s.cancelKey == "f13"
                                         ? QStringLiteral("F13")
                                         : labelOf(copy, s.cancelKey,
                                                   {{"right_option", "cancel_key_right_option"},
                                                    {"none", "cancel_key_none"}})};
  }
  if (key == "appearance") {
    return Named{text("appearance"), labelOf(copy, s.appearance,
                                             {{"system", "appearance_system"},
                                              {"light", "appearance_light"},
                                              {"dark", "appearance_dark"}})};
  }
  if (key == "quicknote_hotkey") {
    return Named{text("quicknote_hotkey"), shortcut(copy, s.quicknoteHotkey)};
  }
  // Reset, it holds no shortcut.
  if (key == "sticky_board_hotkey") return Named{text("sticky_board_hotkey"), shortcut(copy, "")};
  // The number is turned into text so that it can be matched against the pairs: 7 becomes "7" and
  // gets its label, while a number outside the four, such as 5, shows as "5".
  if (key == "sticky_fade_days") {
    return Named{text("sticky_fade"), labelOf(copy, std::to_string(s.stickyFadeDays),
                                              {{"0", "sticky_fade_never"},
                                               {"7", "sticky_fade_7"},
                                               {"14", "sticky_fade_14"},
                                               {"30", "sticky_fade_30"}})};
  }
  // The login switch's sync mark, the recent microphones and the first-run mark are never
  // shown, and the core names no other setting.
  return std::nullopt;
}

}  // namespace

// Returns the lines in the order of the reverted list, or an empty string when nothing in it can
// be shown.
QString revertedBody(const std::vector<native::RevertedSetting>& reverted,
                     const native::AppSettings& settings, const native::SettingsCopy& copy) {
  QStringList lines;
  for (const native::RevertedSetting& each : reverted) {
    const std::optional<Named> name = named(each.key, settings, copy);
    if (!name) continue;
    QString line = qt(copy.text(name->value.isEmpty() ? "reverted_dropped" : "reverted_line"));
    // The value goes in last, so a placeholder that happens to appear in a value, such as a device
    // name, is not replaced in turn.
    line.replace(QStringLiteral("{setting}"), name->setting);
    line.replace(QStringLiteral("{value}"), name->value);
    // A key listed more than once gives the same line each time, and the user should read it once.
    // The comparison is on the finished text.
    if (!lines.contains(line)) lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace quendrile::screens
