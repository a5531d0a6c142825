// The app shell, dictation-keyboard and key-label copy, the system-settings path texts and the
// dictation-language options, each in the five interface languages.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/copy/locale.h"
#include "core/copy/settings_target.h"
#include "core/copy/table.h"
#include "core/settings/platform.h"

namespace quendrile::copy {

// Navigation, library, to-do and follow-up mail texts (21 entries).
CopyTable shell_copy(Locale locale);
CopyTable shell_copy(Locale locale, Platform platform);
// Status lines, hints and diagnostics of the dictation keyboard (28 entries).
CopyTable keyboard_copy(Locale locale);
CopyTable keyboard_copy(Locale locale, Platform platform);
// Labels of the dictation keyboard's keys (34 entries).
CopyTable keyboard_key_labels(Locale locale);
CopyTable keyboard_key_labels(Locale locale, Platform platform);

// The rows behind the three tables above, every locale in one row.
std::span<const Row> shell_rows();
std::span<const Row> keyboard_rows();
std::span<const Row> keyboard_key_rows();

// The path through the system's settings to `target` on `platform`, levels joined by " › ";
// the empty text where the platform has no such place (or no text in that language).
std::string_view settings_path(SettingsTarget target, Platform platform, Locale locale);

// One dictation-language choice: the language setting's value and its label.
struct LanguageOption {
  std::string_view code;
  std::string_view label;
  friend bool operator==(const LanguageOption&, const LanguageOption&) = default;
};

// "auto" with the locale's automatic-detection label, then en, ko, es, ja, zh, each labelled
// with its own name in every locale.
std::vector<LanguageOption> language_options(Locale locale);

}  // namespace quendrile::copy
