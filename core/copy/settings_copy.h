// The settings-screen copy: every text of the settings panes and the screens that grew out of
// them, in declared order, with the positions of the five option lists among them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/app_context/app_context.h"
#include "core/copy/locale.h"
#include "core/copy/table.h"

namespace quendrile::copy {

// The option lists of the settings record.
enum class SettingsList : std::uint8_t {
  language_options,
  processing_options,
  app_category_options,
  tone_options,
  tone_categories,
};

// One member of the settings record: a text with its five languages, or an option list.
// `linux` holds the Linux texts where they differ (see Row).
struct SettingsMember {
  std::string_view key;
  Texts text;
  std::optional<SettingsList> list = std::nullopt;
  Texts linux = {};
};

// All members in declared order (the texts and the five lists).
std::span<const SettingsMember> settings_members();

// The text members of `locale` on `platform` in declared order (lists left out).
CopyTable settings_copy(Locale locale);
CopyTable settings_copy(Locale locale, Platform platform);

// Labels of the application categories and polish tones in `locale`.
std::string_view category_label(AppCategory category, Locale locale);
std::string_view tone_label(PolishTone tone, Locale locale);

}  // namespace quendrile::copy
