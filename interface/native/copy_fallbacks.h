// The English texts the interface shows while the core's readiness plan has not answered, or
// where its answer leaves a key out: one table per copy record, keys in decode order.
#pragma once

#include <span>
#include <string_view>

namespace quendrile::native {

struct CopyFallback {
  std::string_view key;
  std::string_view text;
};

// One member of the settings copy: a text with the core's English wording, or an option list.
// Generated at build time from settings_copy_keys.txt and the core's English settings copy.
struct SettingsCopyKey {
  std::string_view key;
  bool list = false;
  std::string_view coreEnglish;  // empty for the lists
};

// The four tables below and the settings keys are generated at build time from the core's
// English copy of this system (settings_copy_english_gen).
// The introduction and home texts of the plan (20).
std::span<const CopyFallback> homeFallbacks();
// Live dictation status, capsule and shortcut warnings (41).
std::span<const CopyFallback> liveStatusFallbacks();
// Status-item menu, application menu and fix-a-word panel (26; "{app}" filled by the shell).
std::span<const CopyFallback> menuFallbacks();
// Readiness notices and the first-sentence trial (22).
std::span<const CopyFallback> noticeFallbacks();

// Every member of the settings copy in decode order (322: 317 texts and 5 lists).
std::span<const SettingsCopyKey> settingsCopyKeys();
// The settings texts whose English the interface words itself (placeholders and the texts its
// own logic relies on); where one differs from the core's wording, the interface's holds.
std::span<const CopyFallback> settingsWordedFallbacks();
// The 317 settings texts with their fallbacks, in decode order: the interface's own wording
// where it has one, else the core's English.
std::span<const CopyFallback> settingsTextFallbacks();

}  // namespace quendrile::native
