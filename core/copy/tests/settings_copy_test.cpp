/*
 * Checks the settings texts at three levels: the member table from settings_members, the key and
 * text list settings_copy gives for a locale, and the SettingsCopyOut record that adds option
 * lists and is written as JSON. The member table sets the order, and the written record has to
 * list its keys the same way. A new member therefore changes the counts, and a new marker needs a
 * row in the placeholder map. The polish flag passed to SettingsCopyOut::of changes the processing
 * options and leaves the texts alone.
 */
#include "core/copy/settings_copy.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/copy/settings_copy_record.h"
#include "core/copy/shell.h"
#include "core/copy/tests/copy_data.h"
#include "core/json/read.h"
#include "core/json/value.h"
#include "core/json/write.h"
#include "core/settings/hotkey.h"

namespace quendrile::copy {
namespace {

// Records a failure for a missing key but doesn't stop the test: the caller gets an empty view and
// goes on, so it may report a second failure.
std::string_view text_of(Locale locale, std::string_view key) {
  for (const Entry& e : settings_copy(locale)) {
    if (e.key == key) return e.text;
  }
  ADD_FAILURE() << "no key " << key;
  return {};
}

std::vector<std::string> option_values(const std::vector<OptionOut>& options) {
  std::vector<std::string> values;
  for (const OptionOut& o : options) values.push_back(o.value);
  return values;
}

TEST(SettingsCopy, MemberCountsFromTheTable) {
  std::size_t lists = 0;
  std::set<std::string_view> keys;
  for (const SettingsMember& m : settings_members()) {
    keys.insert(m.key);
    if (m.list) ++lists;
  }
  // 307 texts and five lists, plus the backup export failure text.
  EXPECT_EQ(settings_members().size(), 327u);
  EXPECT_EQ(lists, 5u);
  EXPECT_EQ(keys.size(), settings_members().size()) << "a key occurs twice";
  // The 327 members less the 5 lists leave 322 texts; the JSON record below has a key for the
  // lists too and is back at 327.
  EXPECT_EQ(settings_copy(Locale::en).size(), 322u);
  EXPECT_EQ(SettingsCopyOut::json_record().keys().size(), 327u);
}

TEST(SettingsCopy, ListMembersCarryNoText) {
  for (const SettingsMember& m : settings_members()) {
    if (!m.list) continue;
    for (std::string_view text : m.text) EXPECT_EQ(text, "") << m.key;
  }
}

TEST(SettingsCopy, PlaceholdersWhereTheScreensFillThem) {
  // Marker lists are written sorted, as placeholders returns them, with repeats kept:
  // account_delete_reauth must name its provider twice in every locale.
  const std::map<std::string_view, std::vector<std::string>> expected = {
      {"backup_imported", {"{settings}", "{terms}"}},
      {"backup_imported_skipped", {"{skipped}"}},
      {"account_verify_body", {"{email}"}},
      {"account_signed_in_as", {"{email}"}},
      {"vault_scope", {"{email}"}},
      {"account_delete_reauth", {"{provider}", "{provider}"}},
      {"dict_count_many", {"{count}"}},
      {"history_ago_minutes", {"{count}"}},
      {"history_ago_hours", {"{count}"}},
      {"history_ago_days", {"{count}"}},
      {"history_count_many", {"{count}"}},
      {"history_confirm_body", {"{count}"}},
      {"snip_fired_count", {"{count}"}},
      {"snip_count_many", {"{count}"}},
      {"knowledge_count", {"{count}"}},
      {"reverted_line", {"{setting}", "{value}"}},
      {"reverted_dropped", {"{setting}"}},
      {"reverted_days", {"{count}"}},
      {"snip_too_short", {"{min}"}},
      {"snip_too_long", {"{max}"}},
      {"cancel_key_taken", {"{key}"}},
  };
  for (Locale locale : kLocales) {
    for (const Entry& e : settings_copy(locale)) {
      const auto it = expected.find(e.key);
      // A key outside the map expects no marker at all, so one that slips into a translation
      // fails.
      const std::vector<std::string> want =
          it == expected.end() ? std::vector<std::string>{} : it->second;
      EXPECT_EQ(testing::placeholders(e.text), want) << e.key << " " << locale.code();
    }
  }
}

TEST(SettingsCopy, SkippedTextStartsWithASpaceInEveryLocale) {
  for (Locale locale : kLocales) {
    const std::string_view text = text_of(locale, "backup_imported_skipped");
    // Fatal, because the next two lines read bytes 0 and 1. Exactly one leading space is wanted: "
    // x" passes, while "x" and "  x" don't.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[0], ' ') << locale.code();
    EXPECT_NE(text[1], ' ') << locale.code();
  }
}

TEST(SettingsCopy, OneTextPerHotkeyReason) {
  // Hand-written list: a new HotkeyError has to be added here to be checked. The key is "hotkey_"
  // plus the reason's name, so renaming a reason calls for renaming its settings text key.
  for (HotkeyError error : {HotkeyError::empty, HotkeyError::no_key, HotkeyError::no_modifier,
                            HotkeyError::unsupported_modifier, HotkeyError::typing_modifier,
                            HotkeyError::unknown_token, HotkeyError::reserved}) {
    const std::string key = "hotkey_" + std::string(names::of(error));
    for (Locale locale : kLocales) EXPECT_FALSE(text_of(locale, key).empty()) << key;
  }
}

TEST(SettingsCopyOut, OptionListsAndPolish) {
  for (Locale locale : kLocales) {
    SCOPED_TRACE(std::string(locale.code()));
    // The two records differ in the flag alone, so what they disagree on is the effect of cloud
    // polish: a third processing option.
    const SettingsCopyOut without = SettingsCopyOut::of(locale, false);
    const SettingsCopyOut with = SettingsCopyOut::of(locale, true);
    EXPECT_EQ(option_values(without.processing_options),
              (std::vector<std::string>{"verbatim", "exact_clean"}));
    EXPECT_EQ(option_values(with.processing_options),
              (std::vector<std::string>{"verbatim", "exact_clean", "polish"}));
    EXPECT_EQ(with.processing_options[2].label, text_of(locale, "processing_polish"));
    EXPECT_EQ(without.processing_options[0].label, text_of(locale, "processing_verbatim"));
    EXPECT_EQ(without.processing_options[1].label, text_of(locale, "processing_exact_clean"));
    EXPECT_EQ(without.texts, with.texts) << "the polish text stays without cloud polish";
    EXPECT_EQ(option_values(without.app_category_options),
              (std::vector<std::string>{"code", "terminal", "chat", "writing", "other"}));
    EXPECT_EQ(option_values(without.tone_options),
              (std::vector<std::string>{"as_spoken", "casual", "neutral", "formal"}));
    EXPECT_EQ(without.tone_categories, (std::vector<std::string>{"chat", "writing"}));
    // Fatal, as entries 0 to 5 are indexed below: "auto" first, then five languages.
    ASSERT_EQ(without.language_options.size(), 6u);
    EXPECT_EQ(without.language_options[0].code, "auto");
    EXPECT_EQ(without.language_options[0].label, text_of(locale, "language_auto"));
    // Labels 1 to 5 are compared with the English call in each locale, so language names don't
    // change with the interface language; entry 0 follows the locale and is checked above.
    const std::vector<LanguageOption> names = language_options(Locale::en);
    for (std::size_t i = 1; i < 6; ++i) {
      EXPECT_EQ(without.language_options[i].code, names[i].code);
      EXPECT_EQ(without.language_options[i].label, names[i].label);
    }
    for (const auto* options : {&without.app_category_options, &without.tone_options}) {
      for (const OptionOut& o : *options) EXPECT_FALSE(o.label.empty()) << o.value;
    }
    if (locale != Locale::en) {
      EXPECT_NE(without.tone_options[0].label,
                SettingsCopyOut::of(Locale::en, false).tone_options[0].label);
    }
  }
  const SettingsCopyOut en = SettingsCopyOut::of(Locale::en, false);
  EXPECT_EQ(en.app_category_options[0].label, "Code editor");
  EXPECT_EQ(en.app_category_options[4].label, "Anything else");
  EXPECT_EQ(en.tone_options[2].label, "Polite");
}

TEST(SettingsCopyOut, WrittenInDeclaredOrder) {
  const std::string text =
      SettingsCopyOut::json_record().to_text(SettingsCopyOut::of(Locale::en, false));
  EXPECT_TRUE(text.starts_with(
      R"({"title":"Settings","language_options":[{"code":"auto","label":"Detect from what I say"},{"code":"en","label":"English"},)"))
      << text.substr(0, 200);
  EXPECT_TRUE(
      text.ends_with(R"("connections_open_failed":"Could not open the web console. Try again."})"))
      << text.substr(text.size() - 200);
  // With the flag off the list closes right after exact_clean and the next member follows, so a
  // polish entry would break this match.
  EXPECT_NE(
      text.find(
          R"("processing_options":[{"value":"verbatim","label":"Insert exactly what was recognised"},{"value":"exact_clean","label":"Remove fillers and false starts"}],"section_app_context")"),
      std::string::npos);
  EXPECT_NE(text.find(R"("tone_categories":["chat","writing"],"insertion":)"), std::string::npos);
  EXPECT_NE(text.find(R"("backup_exported":"Saved.","backup_export_failed":)"), std::string::npos);

  // The members come out exactly in the table's order.
  const json::OrderedTree tree = json::parse_ordered_tree(text);
  std::vector<std::string_view> keys;
  for (const auto& [key, value] : tree.items()) keys.push_back(key);
  std::vector<std::string_view> declared;
  for (const SettingsMember& m : settings_members()) declared.push_back(m.key);
  // Fatal, so the loop can index both lists; comparing by position then reports the place where
  // the order departs.
  ASSERT_EQ(keys.size(), declared.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], declared[i]) << i;
}

TEST(SettingsCopyOut, ReadsBackWhatItWrites) {
  for (Locale locale : kLocales) {
    for (bool polish : {false, true}) {
      const SettingsCopyOut out = SettingsCopyOut::of(locale, polish);
      const std::string text = SettingsCopyOut::json_record().to_text(out);
      // 5 locales times 2 flag values give 10 round trips, so the processing list is read back
      // with two entries and with three.
      EXPECT_EQ(SettingsCopyOut::json_record().from_text(text), out);
    }
  }
}

}  // namespace
}  // namespace quendrile::copy
