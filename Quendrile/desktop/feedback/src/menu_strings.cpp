#include "Quendrile/desktop/feedback/menu_strings.h"

#include <array>
#include <utility>

namespace quendrile::desktop {
namespace {

using Field = std::string MenuStrings::*;

struct FieldText {
  Field field;
  std::string_view key;
  std::string_view english;
};

const std::array<FieldText, 24> kFields{{
    {&MenuStrings::open, "open", "Open Quendrile"},
    {&MenuStrings::pasteLast, "paste_last", "Paste last transcription"},
    {&MenuStrings::quit, "quit", "Quit Quendrile"},
    {&MenuStrings::language, "language", "Language"},
    {&MenuStrings::processing, "processing", "Processing"},
    {&MenuStrings::verbatim, "processing_verbatim", "Verbatim"},
    {&MenuStrings::cleaned, "processing_clean", "Cleaned"},
    {&MenuStrings::polish, "processing_polish", "AI polish"},
    {&MenuStrings::about, "menu_about", "About {app}"},
    {&MenuStrings::checkUpdates, "menu_check_updates", "Check for Updates\u2026"},
    {&MenuStrings::settings, "menu_settings", "Settings\u2026"},
    {&MenuStrings::hide, "menu_hide", "Hide {app}"},
    {&MenuStrings::hideOthers, "menu_hide_others", "Hide Others"},
    {&MenuStrings::undo, "menu_undo", "Undo"},
    {&MenuStrings::redo, "menu_redo", "Redo"},
    {&MenuStrings::help, "menu_help", "{app} Help"},
    {&MenuStrings::privacy, "menu_privacy", "Privacy"},
    {&MenuStrings::undoPolish, "menu_undo_polish", "Undo clean-up"},
    {&MenuStrings::fixWord, "menu_fix_word", "Fix a word\u2026"},
    {&MenuStrings::fixWordTitle, "fix_word_title", "Fix a word"},
    {&MenuStrings::fixWordApply, "fix_word_apply", "Apply"},
    {&MenuStrings::fixWordCancel, "fix_word_cancel", "Cancel"},
    {&MenuStrings::tipListening, "tip_listening", "Quendrile \u2014 listening"},
    {&MenuStrings::tipProblem, "tip_problem", "Quendrile \u2014 needs attention"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kLive{{
    {"ready", "Ready"},
    {"listening", "Listening"},
    {"working", "Processing"},
    {"inserted", "Inserted"},
    {"copied", "Copied \u2014 paste with \u2318V"},
    {"app_changed", "App changed \u2014 paste with \u2318V"},
    {"no_speech", "No speech detected"},
    {"cancelled", "Cancelled"},
    {"cancel_confirm", "Press Esc again to cancel"},
    {"secure_field", "Password field"},
    {"mic_denied", "Microphone not allowed"},
    {"cannot_type", "Cannot type into other apps"},
    {"failed", "Could not finish"},
    {"insert_failed", "Could not finish"},
    {"command_nothing_to_undo", "Nothing to undo"},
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
}};

// The map's text for `key` when present and not empty.
const std::string* present(const MenuStrings::Map& map, std::string_view key) {
  auto found = map.find(key);
  return found == map.end() || found->second.empty() ? nullptr : &found->second;
}

}  // namespace

MenuStrings::MenuStrings(Map map) : tipIdle("Quendrile"), liveCopy(std::move(map)) {
  for (const auto& [field, key, english] : kFields) {
    const std::string* text = present(liveCopy, key);
    this->*field = text ? *text : std::string(english);
  }
}

std::string MenuStrings::live(std::string_view key) const {
  if (const std::string* text = present(liveCopy, "live_" + std::string(key))) return *text;
  for (const auto& [known, english] : kLive) {
    if (known == key) return std::string(english);
  }
  return tipProblem;
}

}  // namespace quendrile::desktop
