/*
 * Provides the built-in texts of the settings copy. The set and order of keys come from
 * settingsCopyKeys(); a key that is not a list starts with its core English text, and an entry of
 * the table below with the same key replaces that text. The merged list is built on first use and
 * shared by later callers, while the table itself can also be read on its own.
 */
#include "interface/native/copy_fallbacks.h"

#include <vector>

namespace quendrile::native {

namespace {

// Names in braces such as {count} are plain text at this point; nothing here fills them in. A key
// has to match one from settingsCopyKeys() exactly, otherwise its wording never reaches the merged
// list.
constexpr CopyFallback kSettingsWorded[] = {
    {"backup_imported", "{terms} dictionary entries and {settings} settings came across."},
    {"backup_imported_skipped", " {skipped} were already here."},
    {"model_unsupported", "This platform cannot download models yet."},
    {"history_clear", "Clear"},
    {"hotkey_empty", "Pick a shortcut first."},
    {"hotkey_no_modifier", "Add a modifier — a bare key would be caught while you type."},
    {"hotkey_unsupported_modifier", "This platform has no Fn key that applications can see."},
    {"hotkey_unknown_token", "That key name is not one we know."},
    {"hotkey_reserved", "The system already uses that combination."},
    {"shortcut_refused", "That combination cannot be used"},
    {"account_verify_body", "We sent a confirmation link to {email}. Open it, then sign in here."},
    {"account_signed_in_as", "Signed in as {email}"},
    {"account_delete_reauth",
     "This account signs in with {provider}. To confirm, you will sign in with {provider} once "
     "more."},
    {"processing_polish_why",
     "Sends the transcribed text — never the audio — to our relay. Without a cloud path it falls "
     "back to removing fillers."},
    {"cloud_dictation_unavailable", "Not available on this build."},
    {"local_engine_unavailable", "Qwen is not available in this build."},
    {"local_engine_install_failed", "Could not install the model. Retry when you are ready."},
    {"local_engine_switch_failed", "This engine is not ready. Retry or choose Whisper."},
    {"local_engine_remove_failed", "Could not remove the model. Try again."},
    {"local_engine_status_failed", "Could not check engine status. Try again."},
    {"local_engine_save_failed", "The engine choice could not be saved. Try again."},
    {"dict_count_many", "{count} words"},
    {"history_ago_minutes", "{count} min ago"},
    {"history_ago_hours", "{count} h ago"},
    {"history_ago_days", "{count} d ago"},
    {"history_count_many", "{count} dictations"},
    {"history_confirm_body",
     "This removes {count} saved dictations from this device. It cannot be undone."},
    {"knowledge_count", "{count} notes"},
    {"snip_fired_count", "Used {count}×"},
    {"snip_count_many", "{count} snippets"},
    {"snip_too_short",
     "Too short. A short phrase would swallow ordinary sentences — use at least {min} characters."},
    {"snip_too_long", "Too long to say reliably. Keep it under {max} characters."},
    {"vault_scope",
     "For {email} on this device. Existing local notes stay here. Audio files never sync."},
    {"pane_overview", "Overview"},
    {"pane_board", "Board"},
    {"board_empty_title", "Nothing on the board yet"},
    {"board_empty_body",
     "Type one here, or press your capture shortcut and say something — either way it lands on "
     "this board."},
};

// Scans the whole table for each key, which is acceptable because the result is built once and
// kept.
std::vector<CopyFallback> buildSettingsTextFallbacks() {
  std::vector<CopyFallback> texts;
  for (const SettingsCopyKey& member : settingsCopyKeys()) {
    // List members have no single text to fall back on, so they get no entry and cannot be looked
    // up as texts.
    if (member.list) continue;
    CopyFallback fallback{member.key, member.coreEnglish};
    for (const CopyFallback& worded : kSettingsWorded) {
      // There is no break, so if the table held a key twice the later wording would win. For
      // dict_count_many the result is "{count} words", whatever the core's English says.
      if (worded.key == member.key) fallback.text = worded.text;
    }
    texts.push_back(fallback);
  }
  return texts;
}

}  // namespace

// Views the constant table directly, so the span stays valid for the whole run.
std::span<const CopyFallback> settingsWordedFallbacks() { return kSettingsWorded; }

std::span<const CopyFallback> settingsTextFallbacks() {
  // The function-local static is initialised once, even with concurrent first calls, and is never
  // changed afterwards. That keeps the returned span valid until static destruction.
  static const std::vector<CopyFallback> texts = buildSettingsTextFallbacks();
  return texts;
}

}  // namespace quendrile::native
