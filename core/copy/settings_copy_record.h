// The settings-copy answer record and its option rows: SettingsCopyOut writes its texts and
// lists in declared order, as the readiness plan answer carries them under "settings".
#pragma once

#include <string>
#include <vector>

#include "core/app_context/app_context.h"
#include "core/copy/locale.h"
#include "core/json/record.h"
#include "core/settings/platform.h"

namespace quendrile::copy {

// One dictation-language choice: the language setting's value and its label.
struct LanguageOptionOut {
  std::string code;
  std::string label;
  static const json::Record<LanguageOptionOut>& json_record();
  friend bool operator==(const LanguageOptionOut&, const LanguageOptionOut&) = default;
};

// The JSON form of one choice of a settings pane: {"value", "label"}.
const json::Record<OptionOut>& option_out_record();

struct SettingsCopyOut {
  std::vector<std::string> texts;  // one per text member, in declared order
  std::vector<LanguageOptionOut> language_options;
  std::vector<OptionOut> processing_options;
  std::vector<OptionOut> app_category_options;
  std::vector<OptionOut> tone_options;
  std::vector<std::string> tone_categories;

  // Members in declared order: every text of settings_members() and the five lists.
  static const json::Record<SettingsCopyOut>& json_record();
  // The record in `locale` on `platform`; "polish" is offered among the processing options only
  // with `cloud_polish`.
  static SettingsCopyOut of(Locale locale, bool cloud_polish, Platform platform = Platform::macos);
  friend bool operator==(const SettingsCopyOut&, const SettingsCopyOut&) = default;
};

}  // namespace quendrile::copy
