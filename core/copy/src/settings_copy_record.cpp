/*
 * Describes the settings screen's copy as JSON and fills it for one locale. Both halves start from
 * the settings copy tables: build_record walks settings_members() to lay out the members, and
 * SettingsCopyOut::of collects the texts and option lists. Plain texts carry no key once
 * collected, so the two halves must agree on their order.
 */
#include "core/copy/settings_copy_record.h"

#include <stdexcept>

#include "core/copy/settings_copy.h"
#include "core/copy/shell.h"
#include "core/copy/text_record.h"
#include "core/settings/settings.h"

namespace quendrile::copy {
namespace {

// Linear search by key that reads the text for the locale and takes no platform. A key that is
// absent throws, so a missing label surfaces as an error instead of an empty string.
std::string_view text_of(std::string_view key, Locale locale) {
  for (const SettingsMember& m : settings_members()) {
    if (m.key == key) return m.text[locale.index()];
  }
  throw std::logic_error("no settings text " + std::string(key));
}

json::Record<SettingsCopyOut> build_record() {
  json::Record<SettingsCopyOut> record("SettingsCopyOut", json::UnknownMembers::Skip,
                                       json::ArrayForm::Refused);
  // The total has to be known before the first text member is added, hence a separate counting
  // pass.
  std::size_t text_count = 0;
  for (const SettingsMember& m : settings_members()) {
    if (!m.list) ++text_count;
  }
  std::size_t next_text = 0;
  for (const SettingsMember& m : settings_members()) {
    if (!m.list) {
      // List members take no number. For text, list, text the count is 2 and the texts get
      // positions 0 and 1.
      add_text_member(record, m.key, next_text++, text_count);
      continue;
    }
    // There is no default case: a new SettingsList value needs its own case here, or its member is
    // left out of the record.
    switch (*m.list) {
      case SettingsList::language_options:
        record.list(std::string(m.key), &SettingsCopyOut::language_options,
                    LanguageOptionOut::json_record());
        break;
      case SettingsList::processing_options:
        record.list(std::string(m.key), &SettingsCopyOut::processing_options, option_out_record());
        break;
      case SettingsList::app_category_options:
        record.list(std::string(m.key), &SettingsCopyOut::app_category_options,
                    option_out_record());
        break;
      case SettingsList::tone_options:
        record.list(std::string(m.key), &SettingsCopyOut::tone_options, option_out_record());
        break;
      case SettingsList::tone_categories:
        record.required(std::string(m.key), &SettingsCopyOut::tone_categories);
        break;
    }
  }
  return record;
}

}  // namespace

const json::Record<LanguageOptionOut>& LanguageOptionOut::json_record() {
  static const auto record =
      json::Record<LanguageOptionOut>("LanguageOptionOut", json::UnknownMembers::Skip,
                                      json::ArrayForm::Refused)
          .required("code", &LanguageOptionOut::code)
          .required("label", &LanguageOptionOut::label);
  return record;
}

const json::Record<OptionOut>& option_out_record() {
  static const auto record =
      json::Record<OptionOut>("OptionOut", json::UnknownMembers::Skip, json::ArrayForm::Refused)
          .required("value", &OptionOut::value)
          .required("label", &OptionOut::label);
  return record;
}

const json::Record<SettingsCopyOut>& SettingsCopyOut::json_record() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const json::Record<SettingsCopyOut> record = build_record();
  return record;
}

SettingsCopyOut SettingsCopyOut::of(Locale locale, bool cloud_polish, Platform platform) {
  SettingsCopyOut out;
  // Texts are appended by position, so this order must match the numbering in build_record.
  for (const Entry& e : settings_copy(locale, platform)) out.texts.emplace_back(e.text);
  for (const LanguageOption& o : copy::language_options(locale)) {
    out.language_options.push_back({std::string(o.code), std::string(o.label)});
  }
  for (ProcessingMode mode : names::values<ProcessingMode>()) {
    // Without cloud polish the polish mode is not offered at all; the other modes keep their
    // order.
    if (mode == ProcessingMode::polish && !cloud_polish) continue;
    const std::string value(names::of(mode));
    // The label key is derived from the mode's name: a mode named "clean" looks up
    // "processing_clean". A new mode therefore needs a matching settings text, or this call
    // throws.
    out.processing_options.push_back({value, std::string(text_of("processing_" + value, locale))});
  }
  out.app_category_options = app_context::category_options(
      [locale](AppCategory c) { return std::string(category_label(c, locale)); });
  out.tone_options =
      tone::tone_options([locale](PolishTone t) { return std::string(tone_label(t, locale)); });
  out.tone_categories = tone::tone_categories();
  return out;
}

}  // namespace quendrile::copy
