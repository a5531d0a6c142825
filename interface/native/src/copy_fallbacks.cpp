#include "interface/native/copy_fallbacks.h"

#include <vector>

namespace quendrile::native {

namespace {

constexpr CopyFallback kHome[] = {
    {"intro_title", ""},
    {"intro_body", ""},
    {"label_done", "DONE"},
    {"label_next", "NEXT"},
    {"home_press_prefix", "Press "},
    {"home_press_suffix", " and talk"},
    {"home_switch_to", "Switch to the Quendrile keyboard and talk"},
    {"home_promise", ""},
    {"home_settings", "Settings"},
    {"home_attention", "Something needs attention"},
    {"home_dismiss", "Dismiss"},
    {"home_fn_notice_title", "macOS also uses fn"},
    {"home_fn_absent_title", "This keyboard does not send fn"},
    {"home_fn_absent_body",
     "Most keyboards that are not Apple’s handle fn inside the keyboard itself and send nothing to "
     "the Mac, so this shortcut cannot fire. Pick a different one below — Control+Option is a good "
     "default."},
    {"home_fn_notice_body",
     "Letting go of fn {what}. Set \"Press 🌐︎ key to\" to \"Do Nothing\" and the key is yours "
     "alone."},
    {"home_fn_notice_action", "Open Keyboard settings"},
    {"home_fn_claim_input_source", "switches your input language"},
    {"home_fn_claim_emoji", "opens the emoji viewer"},
    {"home_fn_claim_dictation", "starts the built-in dictation"},
    {"home_fn_claim_other", "is already in use"},
};

constexpr CopyFallback kLiveStatus[] = {
    {"cancel_confirm", "Press Esc again to cancel"},
    {"no_speech", "No speech detected"},
    {"cancelled", "Cancelled"},
    {"ready", "Ready"},
    {"listening", "Listening"},
    {"working", "Working"},
    {"inserted", "Inserted"},
    {"copied", "Copied — paste it where you want it"},
    {"app_changed", "You switched apps — copied instead, ⌘V to paste"},
    {"insert_failed", "Could not insert"},
    {"finished_unknown", "Finished — check the text landed"},
    {"secure_field", "Not in a password field"},
    {"mic_denied", "Microphone not allowed"},
    {"cannot_type", "Cannot type into other apps yet"},
    {"failed", "Something went wrong"},
    {"polish_degraded", "AI polish did not run — your local text was inserted"},
    {"stt_degraded", "Cloud dictation was unavailable — recognised on your Mac instead"},
    {"polish_undo", "Undo AI edit"},
    {"polish_undone", "Back to the local text"},
    {"cleanup_undone", "Clean-up undone"},
    {"word_added", "Added to dictionary"},
    {"capsule_uncertain", "Check the text"},
    {"capsule_secure_field", "Password field"},
    {"capsule_mic_blocked", "Microphone blocked"},
    {"capsule_typing_permission", "Typing permission"},
    {"capsule_failed", "Could not finish"},
    {"capsule_app_changed", "App changed"},
    {"capsule_no_speech", "No speech"},
    {"capsule_undone", "Undone"},
    {"capsule_nothing_to_undo", "Nothing to undo"},
    {"capsule_cancel_again", "again to cancel"},
    {"cap_warning", "One minute left in this dictation"},
    {"cap_reached", "Stopped at the time limit — what you said was inserted"},
    {"retry_last", "Try again with the audio we kept"},
    {"command_nothing_to_undo",
     "Nothing to take back — that only works right after Quendrile has typed something, in the "
     "same app."},
    {"mobile_open_app", "Open the app to start a session"},
    {"mobile_switch_keyboard", "Switch to the Quendrile keyboard"},
    {"hotkey_title", "The shortcut is not registered"},
    {"hotkey_needs_permission",
     "Quendrile needs Accessibility permission before the shortcut can work."},
    {"hotkey_wrong_copy",
     "macOS lists Quendrile as allowed, but the permission is attached to a different copy of the "
     "app. Remove Quendrile from Accessibility and add it again."},
    {"open_settings", "Open settings"},
};

constexpr CopyFallback kMenu[] = {
    {"open", "Open Quendrile"},
    {"paste_last", "Paste last transcription"},
    {"quit", "Quit Quendrile"},
    {"language", "Language"},
    {"language_auto", "Detect automatically"},
    {"processing", "Processing"},
    {"processing_verbatim", "Verbatim"},
    {"processing_clean", "Cleaned"},
    {"processing_polish", "AI polish"},
    {"tip_listening", "Quendrile — listening"},
    {"tip_working", "Quendrile — working"},
    {"tip_problem", "Quendrile — needs attention"},
    {"menu_about", "About {app}"},
    {"menu_check_updates", "Check for Updates…"},
    {"menu_settings", "Settings…"},
    {"menu_hide", "Hide {app}"},
    {"menu_hide_others", "Hide Others"},
    {"menu_undo", "Undo"},
    {"menu_redo", "Redo"},
    {"menu_help", "{app} Help"},
    {"menu_privacy", "Privacy"},
    {"menu_undo_polish", "Undo clean-up"},
    {"menu_fix_word", "Fix a word…"},
    {"fix_word_title", "Fix a word"},
    {"fix_word_apply", "Apply"},
    {"fix_word_cancel", "Cancel"},
};

constexpr CopyFallback kNotice[] = {
    {"failed_title", "That did not go through"},
    {"dismiss", "Dismiss"},
    {"downloading", "Downloading the speech model"},
    {"downloading_percent", "Downloading — {percent}%"},
    {"download_failed_title", "The model did not download"},
    {"locked_title", "Locked by this device"},
    {"locked_body", "A policy on this device manages this, so it cannot be changed here."},
    {"relaunch_title", "One restart and the shortcut is live"},
    {"relaunch_body",
     "macOS only reads this permission when an app starts, so Quendrile has to open again to see "
     "it. Nothing is lost — setup carries on where it is."},
    {"relaunch_action", "Restart Quendrile"},
    {"keyboard_probe_hint", "Tap here, then switch to the Quendrile keyboard"},
    {"keyboard_probe_body",
     "Hold the globe key to pick Quendrile. This step finishes on its own once the keyboard has "
     "appeared."},
    {"progress", "{done} of {total}"},
    {"status_granted", "Allowed"},
    {"status_needed", "Required"},
    {"status_ready", "Ready"},
    {"try_title", "Say one sentence"},
    {"try_start", "Start"},
    {"try_skip", "Skip"},
};

constexpr CopyFallback kSettingsWorded[] = {
    {"backup_imported", "{terms} dictionary entries and {settings} settings came across."},
    {"backup_imported_skipped", " {skipped} were already here."},
    {"model_unsupported", "This platform cannot download models yet."},
    {"history_clear", "Clear"},
    {"hotkey_empty", "Pick a shortcut first."},
    {"hotkey_no_key", "Add a key to those modifiers — ⌘ alone is not a shortcut."},
    {"hotkey_no_modifier", "Add a modifier — a bare key would be caught while you type."},
    {"hotkey_unsupported_modifier", "This platform has no Fn key that applications can see."},
    {"hotkey_typing_modifier",
     "That key is used while typing. Hold it with another key, or use fn."},
    {"hotkey_unknown_token", "That key name is not one we know."},
    {"hotkey_reserved", "The system already uses that combination."},
    {"shortcut_refused", "That combination cannot be used"},
    {"account_verify_body", "We sent a confirmation link to {email}. Open it, then sign in here."},
    {"account_signed_in_as", "Signed in as {email}"},
    {"account_delete_reauth",
     "This account signs in with {provider}. To confirm, you will sign in with {provider} once "
     "more."},
    {"account_delete_body",
     "Your account will be deleted. Cloud audio cleanup may continue in the background. Local "
     "recordings remain on this Mac. This cannot be undone."},
    {"processing_polish_why",
     "Sends the transcribed text — never the audio — to our relay. Without a cloud path it falls "
     "back to removing fillers."},
    {"cloud_dictation_unavailable", "Not available on this build."},
    {"local_engine_unsupported",
     "Qwen requires Apple Silicon and macOS 14 or later. Whisper remains available."},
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

std::vector<CopyFallback> buildSettingsTextFallbacks() {
  std::vector<CopyFallback> texts;
  for (const SettingsCopyKey& member : settingsCopyKeys()) {
    if (member.list) continue;
    CopyFallback fallback{member.key, member.coreEnglish};
    for (const CopyFallback& worded : kSettingsWorded) {
      if (worded.key == member.key) fallback.text = worded.text;
    }
    texts.push_back(fallback);
  }
  return texts;
}

}  // namespace

std::span<const CopyFallback> homeFallbacks() { return kHome; }
std::span<const CopyFallback> liveStatusFallbacks() { return kLiveStatus; }
std::span<const CopyFallback> menuFallbacks() { return kMenu; }
std::span<const CopyFallback> noticeFallbacks() { return kNotice; }
std::span<const CopyFallback> settingsWordedFallbacks() { return kSettingsWorded; }

std::span<const CopyFallback> settingsTextFallbacks() {
  static const std::vector<CopyFallback> texts = buildSettingsTextFallbacks();
  return texts;
}

}  // namespace quendrile::native
