/*
 * Decodes the settings copy from a channel value. Single texts go through CopyTexts with the
 * built-in fallbacks, while the option lists are read here item by item, leaving out unusable
 * items instead of failing on them.
 */
#include "interface/native/copy_records.h"

namespace quendrile::native {

using channel::Value;

namespace {

// The {value, label} maps of a list, in order: other items skipped, an empty value or label
// dropped.
std::vector<CopyOption> options(const MemberReader& members, std::string_view key) {
  // An absent list gives an empty result. A list of {value: "a", label: "A"}, the number 7 and
  // {value: "b", label: ""} gives just the first option.
  std::vector<CopyOption> out;
  if (const Value::List* items = members.list(key)) {
    for (const Value& item : *items) {
      if (!item.isMap()) continue;
      const MemberReader option(item, std::string(key));
      CopyOption choice{option.text("value"), option.text("label")};
      if (!choice.value.empty() && !choice.label.empty()) out.push_back(std::move(choice));
    }
  }
  return out;
}

// Same filtering as options(), but the identifying member is named "code" instead of "value".
std::vector<LanguageOption> languages(const MemberReader& members) {
  std::vector<LanguageOption> out;
  if (const Value::List* items = members.list("language_options")) {
    for (const Value& item : *items) {
      if (!item.isMap()) continue;
      const MemberReader option(item, "language_options");
      LanguageOption language{option.text("code"), option.text("label")};
      if (!language.code.empty() && !language.label.empty()) out.push_back(std::move(language));
    }
  }
  return out;
}

}  // namespace

// Without JSON the texts are the fallbacks alone.
SettingsCopy::SettingsCopy() : texts_(settingsTextFallbacks()) {}

SettingsCopy SettingsCopy::fromJson(const Value& value) {
  const MemberReader members(value, "SettingsCopy");
  SettingsCopy copy;
  // Replaces the fallback-only texts from the default constructor with ones that prefer the
  // supplied members.
  copy.texts_ = CopyTexts(settingsTextFallbacks(), members);
  copy.languageOptions = languages(members);
  copy.processingOptions = options(members, "processing_options");
  copy.appCategoryOptions = options(members, "app_category_options");
  copy.toneOptions = options(members, "tone_options");
  copy.toneCategories = members.textItems("tone_categories");
  return copy;
}

}  // namespace quendrile::native
