/*
 * Turns settings values and copy texts into the option lists, labels and switch states that the
 * settings rows show. The functions keep no state and write nothing: each works from its arguments
 * alone. In an option, the first part is the value to be stored and the second the text to be
 * shown.
 */
#include "interface/screens/settings/general_options.h"

#include <QStringList>
#include <algorithm>

namespace quendrile::screens {

namespace {
QString qt(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// Lists the system default first, then the connected devices, each given as "id|label". A saved
// device that is not connected is added at the end under missingLabel, so the current value still
// has an entry.
settings_rows::ChoiceOptions microphoneOptions(const std::vector<std::string>& devices,
                                               const std::string& current,
                                               const QString& systemLabel,
                                               const QString& missingLabel) {
  settings_rows::ChoiceOptions options{{QStringLiteral("system"), systemLabel}};
  // The bar belongs to the prefix: without it, a saved "usb1" would match the entry "usb10|Desk".
  const std::string currentPrefix = current + "|";
  bool connected = false;
  for (const std::string& entry : devices) {
    // Splits at the first bar only: "usb1|Desk|2" gives the id "usb1" and the label "Desk|2". An
    // entry without a bar is skipped.
    const auto bar = entry.find('|');
    if (bar == std::string::npos) continue;
    options.emplace_back(qt(entry.substr(0, bar)), qt(entry.substr(bar + 1)));
    if (entry.starts_with(currentPrefix)) connected = true;
  }
  if (current != "system" && !connected) options.emplace_back(qt(current), missingLabel);
  return options;
}

settings_rows::ChoiceOptions languageOptions(const std::vector<native::LanguageOption>& languages,
                                             const QString& autoLabel) {
  settings_rows::ChoiceOptions options;
  for (const auto& language : languages) {
    options.emplace_back(qt(language.code),
                         language.code == "auto" ? autoLabel : qt(language.label));
  }
  // An empty list still yields one choice, so the row is never without options.
  if (options.empty()) options.emplace_back(QStringLiteral("auto"), autoLabel);
  return options;
}

// Leaves out the cancel keys that are part of the dictation shortcut. For "RightAlt+Space" the
// list is escape, f13 and none; "none" is offered whatever the shortcut is.
settings_rows::ChoiceOptions cancelKeyOptions(const std::string& hotkey,
                                              const QString& rightAltLabel,
                                              const QString& noneLabel) {
  const QStringList parts = qt(hotkey).split(QLatin1Char('+'), Qt::SkipEmptyParts);
  const auto holds = [&](const char* part) {
    // Compares whole parts, ignoring case, so "F1" in a shortcut does not rule out F13.
    return parts.contains(QLatin1String(part), Qt::CaseInsensitive);
  };
  settings_rows::ChoiceOptions options;
  for (const char* key : {"escape", "f13", "right_option"}) {
    const std::string word(key);
    const bool pressed = word == "escape" ? holds("Escape")
                         : word == "f13"  ? holds("F13")
                                          : holds("RightAlt") || holds("Alt");
    if (!pressed) options.emplace_back(QLatin1String(key), cancelKeyLabel(word, rightAltLabel));
  }
  options.emplace_back(QStringLiteral("none"), noneLabel);
  return options;
}

QString cancelKeyLabel(const std::string& key, const QString& rightAltLabel) {
  if (key == "escape") return QStringLiteral("Escape");
  if (key == "f13") return QStringLiteral("F13");
  if (key == "right_option") return rightAltLabel;
  // An unknown key is shown by its stored name.
  return qt(key);
}

settings_rows::ChoiceOptions copyOptions(const std::vector<native::CopyOption>& options) {
  settings_rows::ChoiceOptions out;
  out.reserve(options.size());
  for (const auto& option : options) out.emplace_back(qt(option.value), qt(option.label));
  return out;
}

QString toneRowLabel(const std::string& category,
                     const std::vector<native::CopyOption>& appCategories) {
  const auto found = std::find_if(appCategories.begin(), appCategories.end(),
                                  [&](const auto& option) { return option.value == category; });
  // A category without an option of its own falls back to its raw name, so its row is still
  // labelled.
  return qt(found != appCategories.end() ? found->label : category);
}

// Works out the value, the usability and the hint of the cloud switch. The order of the checks
// matters: the local engine wins over a missing relay, and both show the switch off and locked
// whatever is stored.
CloudSwitchState cloudSwitchState(const std::string& localEngine, bool cloudDictation,
                                  bool cloudSttAccepted, bool relayBuiltIn) {
  if (localEngine == "qwen") return {false, false, "local_engine_local_note"};
  // A build with no relay address has no cloud route at all, whatever is stored.
  if (!relayBuiltIn) return {false, false, "cloud_dictation_unavailable"};
  // Stored on but not accepted: the switch stays on and usable, so it can still be turned off,
  // while the hint says that the service is unavailable.
  if (cloudDictation && !cloudSttAccepted) return {true, true, "cloud_dictation_unavailable"};
  return {cloudDictation, true, "cloud_dictation_note"};
}

}  // namespace quendrile::screens
