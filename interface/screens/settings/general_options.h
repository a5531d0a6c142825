// The option lists and derived texts of the general settings pane that depend on data: the
// microphones the native side reports, the plan's languages and option lists, the state of the
// cloud-dictation switch.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/native/store_records.h"
#include "interface/screens/settings/choice_row.h"

namespace quendrile::screens {

// "system" first; then every "id|name" entry, split at the first "|" (entries without one are
// skipped); a chosen microphone that is not connected stays last under `missingLabel`.
settings_rows::ChoiceOptions microphoneOptions(const std::vector<std::string>& devices,
                                               const std::string& current,
                                               const QString& systemLabel,
                                               const QString& missingLabel);

// The plan's languages in order, "auto" always under `autoLabel`; "auto" alone when none.
settings_rows::ChoiceOptions languageOptions(const std::vector<native::LanguageOption>& languages,
                                             const QString& autoLabel);

// Every {value, label} in order.
settings_rows::ChoiceOptions copyOptions(const std::vector<native::CopyOption>& options);

// The cancel keys a dictation shortcut (canonical text, "Control+Alt+Space") leaves free, in
// order, with their labels: never one the shortcut presses (Escape or F13 as its key, the right
// Alt key for its RightAlt or Alt), and "none" always.
settings_rows::ChoiceOptions cancelKeyOptions(const std::string& hotkey,
                                              const QString& rightAltLabel,
                                              const QString& noneLabel);

// The name of a cancel key (setting word) as the settings show it.
QString cancelKeyLabel(const std::string& key, const QString& rightAltLabel);

// A tone row's label: its category's label among the app categories, else the category.
QString toneRowLabel(const std::string& category,
                     const std::vector<native::CopyOption>& appCategories);

// The cloud-dictation switch: off and locked while the local engine is Qwen or the build
// has no relay address; else the setting, with the "not available" hint when the native
// side refused the cloud stream.
struct CloudSwitchState {
  bool value = false;
  bool enabled = true;
  const char* hintKey = "cloud_dictation_note";
};
CloudSwitchState cloudSwitchState(const std::string& localEngine, bool cloudDictation,
                                  bool cloudSttAccepted, bool relayBuiltIn = true);

}  // namespace quendrile::screens
