/*
 * Checks how MenuStrings settles its texts: pushed text first, English otherwise, and the problem
 * tip for live keys it does not know. Two tables pair keys with their exact English texts, and the
 * tests run each row with no push, a pushed text and an empty one. Later tests keep the menu keys
 * and the prefixed live keys apart and show how a pushed problem tip spreads. The expected texts
 * are spelled out here rather than taken from the core, so a change of wording there must be
 * repeated here.
 */
#include "Quendrile/desktop/feedback/menu_strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrile::desktop {
namespace {

// Takes the map by value so a test can pass a braced list and use the result in the same
// expression.
MenuStrings copyOf(MenuStrings::Map map) { return MenuStrings(std::move(map)); }

struct FieldCase {
  // A pointer to member, so one loop can read a different field for each row.
  std::string MenuStrings::*field;
  std::string key;
  std::string english;
};

// Texts that contain {app} are expected with the slot still in place: MenuStrings does not fill it
// in.
const std::vector<FieldCase> kFieldCases = {
    {&MenuStrings::open, "open", "Open Quendrile"},
    {&MenuStrings::pasteLast, "paste_last", "Paste last transcription"},
    {&MenuStrings::quit, "quit", "Quit Quendrile"},
    {&MenuStrings::language, "language", "Language"},
    {&MenuStrings::processing, "processing", "Processing"},
    {&MenuStrings::verbatim, "processing_verbatim", "Verbatim"},
    {&MenuStrings::cleaned, "processing_clean", "Cleaned"},
    {&MenuStrings::polish, "processing_polish", "AI polish"},
    {&MenuStrings::about, "menu_about", "About {app}"},
    {&MenuStrings::checkUpdates, "menu_check_updates", "Check for Updates\xE2\x80\xA6"},
    {&MenuStrings::settings, "menu_settings", "Settings\xE2\x80\xA6"},
    {&MenuStrings::hide, "menu_hide", "Hide {app}"},
    {&MenuStrings::hideOthers, "menu_hide_others", "Hide Others"},
    {&MenuStrings::undo, "menu_undo", "Undo"},
    {&MenuStrings::redo, "menu_redo", "Redo"},
    {&MenuStrings::help, "menu_help", "{app} Help"},
    {&MenuStrings::privacy, "menu_privacy", "Privacy"},
    {&MenuStrings::undoPolish, "menu_undo_polish", "Undo clean-up"},
    {&MenuStrings::fixWord, "menu_fix_word", "Fix a word\xE2\x80\xA6"},
    {&MenuStrings::fixWordTitle, "fix_word_title", "Fix a word"},
    {&MenuStrings::fixWordApply, "fix_word_apply", "Apply"},
    {&MenuStrings::fixWordCancel, "fix_word_cancel", "Cancel"},
    {&MenuStrings::tipListening, "tip_listening", "Quendrile \xE2\x80\x94 listening"},
    {&MenuStrings::tipProblem, "tip_problem", "Quendrile \xE2\x80\x94 needs attention"},
};

TEST(MenuStringsTest, FieldsFallBackToEnglishAndTakePushedTexts) {
  const MenuStrings english;
  for (const auto& c : kFieldCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(english.*c.field, c.english);
    // For the key quit the push is X-quit, which differs from the English text, so a match proves
    // that the push was used.
    EXPECT_EQ(copyOf({{c.key, "X-" + c.key}}).*c.field, "X-" + c.key);
    // An empty text counts as missing.
    EXPECT_EQ(copyOf({{c.key, ""}}).*c.field, c.english);
    // Texts are taken as they stand.
    EXPECT_EQ(copyOf({{c.key, "  {app} x "}}).*c.field, "  {app} x ");
  }
  EXPECT_EQ(english.tipIdle, "Quendrile");
  EXPECT_TRUE(english.liveCopy.empty());
}

TEST(MenuStringsTest, TipIdleIsAlwaysTheProductName) {
  // Neither spelling is read: the name is set in the constructor and has no row in its tables.
  EXPECT_EQ(copyOf({{"tip_idle", "Other"}, {"tipIdle", "Other"}}).tipIdle, "Quendrile");
}

struct LiveCase {
  std::string key;
  std::string english;
};

// The core's English texts of this system: paste is Ctrl+V, never a Mac glyph.
TEST(MenuStringsTest, LiveTextsHaveTheirEnglishBytes) {
  // Keys are matched exactly, so Listening with a capital letter and the empty key both fall to
  // the problem tip.
  const std::vector<LiveCase> cases = {
      {"ready", "Ready"},
      {"listening", "Listening"},
      {"working", "Working"},
      {"inserted", "Inserted"},
      {"copied", "Copied \xE2\x80\x94 paste it where you want it"},
      {"app_changed", "You switched apps \xE2\x80\x94 copied instead, Ctrl+V to paste"},
      {"no_speech", "No speech detected"},
      {"cancelled", "Cancelled"},
      {"cancel_confirm", "Press Esc again to cancel"},
      {"secure_field", "Not in a password field"},
      {"mic_denied", "Microphone not allowed"},
      {"cannot_type", "Cannot type into other apps yet"},
      {"failed", "Something went wrong"},
      {"insert_failed", "Could not insert"},
      {"unfinished", "Could not understand that \xE2\x80\x94 try again"},
      {"command_nothing_to_undo",
       "Nothing to take back \xE2\x80\x94 that only works right after Quendrile has typed "
       "something, in the same app."},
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
      // Keys without a built-in text read as the problem tip.
      {"finished_unknown", "Quendrile \xE2\x80\x94 needs attention"},
      {"Listening", "Quendrile \xE2\x80\x94 needs attention"},
      {"", "Quendrile \xE2\x80\x94 needs attention"},
  };
  const MenuStrings english;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(english.live(c.key), c.english);
    // Looks for the Mac glyph in the built-in text; find returns npos when it is absent.
    EXPECT_EQ(english.live(c.key).find("\xE2\x8C\x98"), std::string::npos);
    // Works for keys without a built-in text too: the empty key is pushed as live_ and still gives
    // T.
    EXPECT_EQ(copyOf({{"live_" + c.key, "T"}}).live(c.key), "T");
    EXPECT_EQ(copyOf({{"live_" + c.key, ""}}).live(c.key), c.english);
  }
}

TEST(MenuStringsTest, MenuKeysAndLiveKeysAreSeparate) {
  // live_tip_problem and live_quit carry the prefix, so they do not reach the plain fields;
  // listening lacks it, so live() ignores it.
  const MenuStrings copy = copyOf({{"live_copied", "Kopiert"},
                                   {"listening", "Menu listening"},
                                   {"live_tip_problem", "not a tip"},
                                   {"live_quit", "not quit"},
                                   {"something_else", "kept"}});
  EXPECT_EQ(copy.live("copied"), "Kopiert");
  EXPECT_EQ(copy.live("app_changed"),
            "You switched apps \xE2\x80\x94 copied instead, Ctrl+V to paste");
  EXPECT_EQ(copy.live("listening"), "Listening");
  EXPECT_EQ(copy.tipProblem, "Quendrile \xE2\x80\x94 needs attention");
  EXPECT_EQ(copy.quit, "Quit Quendrile");
  EXPECT_EQ(copy.liveCopy.at("something_else"), "kept");
  // All five pushed entries are kept, also the ones that no field or built-in live key uses.
  EXPECT_EQ(copy.liveCopy.size(), 5u);
}

TEST(MenuStringsTest, PushedProblemTipBecomesTheTextOfUnknownKeys) {
  const MenuStrings copy = copyOf({{"tip_problem", "Attention"}});
  EXPECT_EQ(copy.live("no_such_key"), "Attention");
  EXPECT_EQ(copy.live("finished_unknown"), "Attention");
  EXPECT_EQ(copy.live("ready"), "Ready");
  // A pushed live text is tried before the fallback, so even a key without a built-in text can
  // have its own words.
  EXPECT_EQ(copyOf({{"live_finished_unknown", "Check"}}).live("finished_unknown"), "Check");
}

}  // namespace
}  // namespace quendrile::desktop
