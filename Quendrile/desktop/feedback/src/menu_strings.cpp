/*
 * Fills the texts of the native surfaces from a pushed map, with English as the fallback. The
 * constructor keeps the whole map in liveCopy, then walks two tables that pair a field with its
 * key, so plain fields are settled once. Live texts are looked up at each call of live(), from the
 * same map under a live_ prefix, then from the core's English rows, then from tipProblem. An empty
 * pushed text counts as absent throughout.
 */
#include "Quendrile/desktop/feedback/menu_strings.h"

#include <array>
#include <span>

#include "core/copy/recording.h"
#include "core/copy/settings_copy.h"
#include "core/copy/status.h"

namespace quendrile::desktop {
namespace {

using Field = std::string MenuStrings::*;

struct FieldText {
  Field field;
  std::string_view key;  // a key of the core's menu copy
};

// The size must match the rows: a spare element would hold a null member pointer, which the
// constructor would write through. A new pushed text field needs a row here or in kOtherFields, or
// it stays empty.
const std::array<FieldText, 24> kFields{{
    {&MenuStrings::open, "open"},
    {&MenuStrings::pasteLast, "paste_last"},
    {&MenuStrings::quit, "quit"},
    {&MenuStrings::language, "language"},
    {&MenuStrings::processing, "processing"},
    {&MenuStrings::verbatim, "processing_verbatim"},
    {&MenuStrings::cleaned, "processing_clean"},
    {&MenuStrings::polish, "processing_polish"},
    {&MenuStrings::about, "menu_about"},
    {&MenuStrings::checkUpdates, "menu_check_updates"},
    {&MenuStrings::settings, "menu_settings"},
    {&MenuStrings::hide, "menu_hide"},
    {&MenuStrings::hideOthers, "menu_hide_others"},
    {&MenuStrings::undo, "menu_undo"},
    {&MenuStrings::redo, "menu_redo"},
    {&MenuStrings::help, "menu_help"},
    {&MenuStrings::privacy, "menu_privacy"},
    {&MenuStrings::undoPolish, "menu_undo_polish"},
    {&MenuStrings::fixWord, "menu_fix_word"},
    {&MenuStrings::fixWordTitle, "fix_word_title"},
    {&MenuStrings::fixWordApply, "fix_word_apply"},
    {&MenuStrings::fixWordCancel, "fix_word_cancel"},
    {&MenuStrings::tipListening, "tip_listening"},
    {&MenuStrings::tipProblem, "tip_problem"},
}};

// The live keys with a built-in text; any other key reads as the problem tip.
constexpr std::array<std::string_view, 31> kLiveKeys{{
    "ready",
    "listening",
    "working",
    "busy",
    "inserted",
    "copied",
    "app_changed",
    "no_speech",
    "cancelled",
    "cancel_confirm",
    "secure_field",
    "mic_denied",
    "cannot_type",
    "failed",
    "insert_failed",
    "unfinished",
    "command_nothing_to_undo",
    "cleanup_undone",
    "word_added",
    "capsule_uncertain",
    "capsule_secure_field",
    "capsule_mic_blocked",
    "capsule_typing_permission",
    "capsule_failed",
    "capsule_app_changed",
    "capsule_no_speech",
    "capsule_undone",
    "capsule_nothing_to_undo",
    "capsule_cancel_again",
    "capsule_busy",
    "cancel_key_taken",
}};

// The core's English text of `key` in `rows`, as this system shows it.
std::string english(std::span<const copy::Row> rows, std::string_view key) {
  for (const copy::Row& row : rows) {
    if (row.key == key) return std::string(copy::text_on(row, copy::Locale::en, Platform::linux));
  }
  return {};
}

// The fields whose words come from other tables of the core: the menu bar's titles and the
// recording word.
struct OtherText {
  Field field;
  std::string_view key;
  // The constructor calls it only for a field whose text the push lacks.
  copy::CopyTable (*table)(copy::Locale);
};
const std::array<OtherText, 4> kOtherFields{{
    {&MenuStrings::fileMenu, "menu_file", [](copy::Locale l) { return copy::settings_copy(l); }},
    {&MenuStrings::editMenu, "menu_edit", [](copy::Locale l) { return copy::settings_copy(l); }},
    {&MenuStrings::helpMenu, "menu_help_title",
     [](copy::Locale l) { return copy::settings_copy(l); }},
    {&MenuStrings::recording, "recording", [](copy::Locale l) { return copy::recording_copy(l); }},
}};

// The map's text for `key` when present and not empty.
const std::string* present(const MenuStrings::Map& map, std::string_view key) {
  // The map's transparent comparison lets a string_view be looked up without building a string.
  auto found = map.find(key);
  return found == map.end() || found->second.empty() ? nullptr : &found->second;
}

}  // namespace

MenuStrings::MenuStrings(Map map) : tipIdle("Quendrile"), liveCopy(std::move(map)) {
  // Reads liveCopy, since map has been moved from by now.
  for (const auto& [field, key] : kFields) {
    const std::string* text = present(liveCopy, key);
    this->*field = text ? *text : english(copy::menu_rows(), key);
  }
  // Only the exact word false turns the offer off; False or 0 leave it on, and an absent or empty
  // text keeps the default true.
  if (const std::string* offered = present(liveCopy, "polish_offered"))
    polishOffered = *offered != "false";
  for (const auto& [field, key, table] : kOtherFields) {
    if (const std::string* text = present(liveCopy, key)) {
      this->*field = *text;
      continue;
    }
    // If the table has no entry for the key, the field stays empty.
    for (const copy::Entry& entry : table(copy::Locale::en)) {
      if (entry.key == key) this->*field = std::string(entry.text);
    }
  }
}

std::string MenuStrings::live(std::string_view key) const {
  if (const std::string* text = present(liveCopy, "live_" + std::string(key))) return *text;
  // The list decides which keys reach the core's rows; a listed key without a row would read as
  // empty rather than as the problem tip. Matching is exact, so Listening is not listening.
  for (std::string_view known : kLiveKeys) {
    if (known == key) return english(copy::live_status_rows(), key);
  }
  return tipProblem;
}

}  // namespace quendrile::desktop
