/*
 * Pins down the texts that the interface's copy records carry when the native side sends none, and
 * how the records read what it does send. The first tests compare the fallback tables with the
 * core's English Linux texts, so a wording changed on one side alone shows up here. The later ones
 * decode channel maps through each record's fromJson: empty, partly filled, wrongly typed, or with
 * flawed option lists. The last turns a menu record back into a map. Each test builds its own
 * records, so their order does not matter.
 */
#include "interface/native/copy_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/copy/home.h"
#include "core/copy/settings_copy.h"
#include "core/copy/status.h"
#include "interface/native/copy_fallbacks.h"
#include "interface/native/decode_errors.h"

namespace quendrile::native {
namespace {

using channel::Value;

// A map without members rather than a null value: it stands for a record with every text absent,
// which is what brings out the fallbacks.
Value emptyMap() { return Value(Value::Map{}); }

// The texts of a core table in one locale, by key.
std::map<std::string, std::string> coreTexts(const copy::CopyTable& table) {
  std::map<std::string, std::string> texts;
  // emplace keeps the first text of a key, so a key repeated in the core's table would not be
  // noticed here.
  for (const copy::Entry& entry : table) texts.emplace(entry.key, entry.text);
  return texts;
}

// Pairs one record's fallbacks with the core rows they must mirror. The spans only view those
// tables and own nothing; the name labels failures.
struct FallbackGroup {
  const char* name;
  std::span<const CopyFallback> fallbacks;
  std::span<const copy::Row> coreRows;
  std::set<std::string> emptyWhenAbsent;  // the record gives these no English of their own
};

// The settings copy is not among these groups, because it may word some texts differently and is
// compared by key in a test of its own.
std::vector<FallbackGroup> fallbackGroups() {
  return {
      {"live", liveStatusFallbacks(), copy::live_status_rows(), {}},
      {"menu", menuFallbacks(), copy::menu_rows(), {}},
      {"notices", noticeFallbacks(), copy::notice_rows(), {}},
      {"home", homeFallbacks(), copy::home_rows(), {"intro_title", "intro_body", "home_promise"}},
  };
}

// The worded fallbacks follow the core's English table of this system (its Linux texts where a
// row has them) key for key, in its order; the interface's own texts may differ from it only
// where listed here.
TEST(CopyFallbacks, FollowTheCoresEnglishTablesKeyForKey) {
  for (const FallbackGroup& group : fallbackGroups()) {
    SCOPED_TRACE(group.name);
    // The sizes must agree before the loop, which uses one index for both tables and would read
    // past the end of a shorter coreRows.
    ASSERT_EQ(group.fallbacks.size(), group.coreRows.size());
    for (std::size_t i = 0; i < group.fallbacks.size(); ++i) {
      const copy::Row& row = group.coreRows[i];
      EXPECT_EQ(group.fallbacks[i].key, row.key) << i;
      // For the home group's intro_title, intro_body and home_promise the fallback has to be empty
      // even where the core has an English text; other rows need the core's wording exactly.
      const std::string_view expected = group.emptyWhenAbsent.contains(std::string(row.key))
                                            ? ""
                                            : copy::text_on(row, copy::Locale::en, Platform::linux);
      EXPECT_EQ(group.fallbacks[i].text, expected) << row.key;
    }
  }
}

TEST(CopyFallbacks, SettingsTextsComeFromTheCoreExceptTheInterfacesOwnWording) {
  const auto core = coreTexts(copy::settings_copy(copy::Locale::en, Platform::linux));
  // Where the interface words a text differently from the core on purpose.
  const std::map<std::string, std::string> ownWording = {
      {"processing_polish_why",
       "Sends the transcribed text \xE2\x80\x94 never the audio \xE2\x80\x94 to our relay. Without "
       "a cloud path it falls back to removing fillers."},
      {"history_clear", "Clear"},  // the home pane's header button, short beside the title
  };
  // Collects the keys as a set, so that the size check after the loop can reveal a repeated one.
  std::set<std::string> worded;
  for (const CopyFallback& fallback : settingsWordedFallbacks()) {
    worded.insert(std::string(fallback.key));
    const auto own = ownWording.find(std::string(fallback.key));
    // Stops the test at a key the core lacks, since core.at below would otherwise throw without
    // naming the key.
    ASSERT_TRUE(core.contains(std::string(fallback.key))) << fallback.key;
    if (own != ownWording.end()) {
      EXPECT_EQ(fallback.text, own->second);
      // Keeps the list of exceptions honest: once the core adopts the same wording, the entry
      // fails here until it is removed.
      EXPECT_NE(fallback.text, core.at(own->first)) << "no longer differs: drop it from the list";
    } else {
      EXPECT_EQ(fallback.text, core.at(std::string(fallback.key))) << fallback.key;
    }
  }
  EXPECT_EQ(worded.size(), settingsWordedFallbacks().size()) << "a worded key appears twice";

  std::size_t texts = 0;
  for (const CopyFallback& fallback : settingsTextFallbacks()) {
    ++texts;
    const std::string key(fallback.key);
    ASSERT_TRUE(core.contains(key)) << key;
    // A text with its own wording cannot equal the core's, so for it this loop only requires that
    // the core has the key and that the text is not empty.
    if (!ownWording.contains(key)) {
      EXPECT_EQ(fallback.text, core.at(key)) << key;
    }
    EXPECT_FALSE(fallback.text.empty()) << key;
  }
  // Keys that hold a list have no fallback text and are counted apart from the texts.
  std::size_t lists = 0;
  for (const SettingsCopyKey& key : settingsCopyKeys()) lists += key.list ? 1 : 0;
  EXPECT_EQ(lists, 5u);
  // Every settings key is either a text or a list: 319 texts and 5 lists make 324 keys. Adding or
  // removing a settings text means changing the 319 below as well.
  EXPECT_EQ(texts + lists, settingsCopyKeys().size());
  EXPECT_EQ(texts, 319u);
}

TEST(CopyRecords, AnEmptyMapGivesTheCompleteEnglishCopy) {
  // Holds one record decoded from an empty map beside a default-constructed one. The functions
  // return references into the records declared below, so those must outlive the cases.
  struct Case {
    const char* name;
    std::function<const CopyTexts&()> decoded;
    std::function<const CopyTexts&()> constant;
    std::span<const CopyFallback> fallbacks;
    std::size_t count;
  };
  const LiveStatusCopy live = LiveStatusCopy::fromJson(emptyMap());
  const MenuCopy menu = MenuCopy::fromJson(emptyMap());
  const NoticeCopy notices = NoticeCopy::fromJson(emptyMap());
  const SettingsCopy settings = SettingsCopy::fromJson(emptyMap());
  const LiveStatusCopy liveConstant;
  const MenuCopy menuConstant;
  const NoticeCopy noticeConstant;
  const SettingsCopy settingsConstant;
  const Case cases[] = {
      {"live", [&]() -> const CopyTexts& { return live.texts(); },
       [&]() -> const CopyTexts& { return liveConstant.texts(); }, liveStatusFallbacks(),
       copy::live_status_rows().size()},
      {"menu", [&]() -> const CopyTexts& { return menu.texts(); },
       [&]() -> const CopyTexts& { return menuConstant.texts(); }, menuFallbacks(),
       copy::menu_rows().size()},
      {"notices", [&]() -> const CopyTexts& { return notices.texts(); },
       [&]() -> const CopyTexts& { return noticeConstant.texts(); }, noticeFallbacks(),
       copy::notice_rows().size()},
      {"settings", [&]() -> const CopyTexts& { return settings.texts(); },
       [&]() -> const CopyTexts& { return settingsConstant.texts(); }, settingsTextFallbacks(),
       settingsTextFallbacks().size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CopyTexts& texts = c.decoded();
    // Taken with the lookup of every fallback below, the equal size shows that the record has no
    // texts beyond the expected ones.
    ASSERT_EQ(texts.size(), c.count);
    for (const CopyFallback& fallback : c.fallbacks) {
      EXPECT_EQ(texts.text(fallback.key), fallback.text) << fallback.key;
    }
    EXPECT_EQ(texts, c.constant()) << "the constant copy equals decoding an empty map";
  }
  // These spot checks are written out rather than read from the tables, so they also catch a
  // change made to core and fallbacks together. Placeholders such as {app} and {percent} stay in
  // the text unfilled.
  EXPECT_EQ(live.text("ready"), "Ready");
  EXPECT_EQ(menu.text("menu_about"), "About {app}");
  EXPECT_EQ(notices.text("downloading_percent"), "Downloading \xE2\x80\x94 {percent}%");
  EXPECT_EQ(settings.text("backup_imported_skipped"), " {skipped} were already here.");
  EXPECT_TRUE(settings.languageOptions.empty());
  EXPECT_TRUE(settings.processingOptions.empty());
  EXPECT_TRUE(settings.appCategoryOptions.empty());
  EXPECT_TRUE(settings.toneOptions.empty());
  EXPECT_TRUE(settings.toneCategories.empty());
  // A key the record does not have throws instead of giving an empty text, so a mistyped key
  // cannot pass for a blank label.
  EXPECT_THROW(live.text("not_a_key"), std::out_of_range);
}

// Only null or absence brings in the fallback. The spaces around "  Bereit " survive, the empty
// "listening" stays empty, the null "working" becomes "Working" and the absent "inserted" becomes
// "Inserted".
TEST(CopyRecords, PresentTextsAreKeptAsSentAndNullTakesTheFallback) {
  const Value object =
      Value::map({{"ready", "  Bereit "}, {"listening", ""}, {"working", Value()}});
  const LiveStatusCopy live = LiveStatusCopy::fromJson(object);
  EXPECT_EQ(live.text("ready"), "  Bereit ");
  EXPECT_EQ(live.text("listening"), "");
  EXPECT_EQ(live.text("working"), "Working");
  EXPECT_EQ(live.text("inserted"), "Inserted");
}

// One wrongly typed member fails the whole record; it is neither converted nor replaced by its
// fallback.
TEST(CopyRecords, AMemberOfAnotherTypeFailsTheDecode) {
  struct Case {
    const char* name;
    std::function<void()> decode;
  };
  const Case cases[] = {
      {"live text as integer",
       [] {
         LiveStatusCopy::fromJson(Value::map({{"ready", 1}}));
       }},
      {"menu text as boolean",
       [] {
         MenuCopy::fromJson(Value::map({{"open", true}}));
       }},
      {"notice text as list",
       [] {
         NoticeCopy::fromJson(Value::map({{"progress", Value::list({})}}));
       }},
      {"settings text as real",
       [] {
         SettingsCopy::fromJson(Value::map({{"title", 2.5}}));
       }},
      {"settings list as text",
       [] {
         SettingsCopy::fromJson(Value::map({{"processing_options", "verbatim"}}));
       }},
      {"option value as integer",
       [] {
         // The list and the option map are well formed here, and the integer inside the option is
         // still enough to fail. An option that merely lacks a member is dropped instead, as the
         // next test shows.
         SettingsCopy::fromJson(Value::map(
             {{"tone_options", Value::list({Value::map({{"value", 1}, {"label", "x"}})})}}));
       }},
      {"record not a map", [] { MenuCopy::fromJson(Value("menu")); }},
      {"settings not a map", [] { SettingsCopy::fromJson(Value::list({})); }},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(c.decode(), TypeError) << c.name;
  }
}

// Of the five language entries, "en" is no map, "ko" has an empty label and "ja" has none, which
// leaves "auto" and "es" in the order sent. An empty value drops an option just as an empty label
// does.
TEST(CopyRecords, OptionListsSkipNonMapsAndDropIncompleteOptions) {
  const Value object = Value::map({
      {"language_options",
       Value::list({Value::map({{"code", "auto"}, {"label", "Detect"}}), "en",
                    Value::map({{"code", "ko"}, {"label", ""}}), Value::map({{"code", "ja"}}),
                    Value::map({{"code", "es"}, {"label", "Español"}})})},
      {"processing_options",
       Value::list({Value::map({{"value", ""}, {"label", "Nothing"}}), 7,
                    Value::map({{"value", "verbatim"}, {"label", "Exactly"}})})},
      {"app_category_options", Value::list({Value::map({{"value", "chat"}, {"label", "Chat"}}),
                                            Value::map({{"label", "No value"}})})},
      {"tone_options", Value::list({Value::map({{"value", "casual"}, {"label", "Casual"}})})},
      {"tone_categories", Value::list({"chat", 3, "email", Value()})},
  });
  const SettingsCopy settings = SettingsCopy::fromJson(object);
  EXPECT_EQ(settings.languageOptions,
            (std::vector<LanguageOption>{{"auto", "Detect"}, {"es", "Español"}}));
  EXPECT_EQ(settings.processingOptions, (std::vector<CopyOption>{{"verbatim", "Exactly"}}));
  EXPECT_EQ(settings.appCategoryOptions, (std::vector<CopyOption>{{"chat", "Chat"}}));
  EXPECT_EQ(settings.toneOptions, (std::vector<CopyOption>{{"casual", "Casual"}}));
  // The categories are plain texts, so here the number and the null are the entries passed over.
  EXPECT_EQ(settings.toneCategories, (std::vector<std::string>{"chat", "email"}));
}

TEST(CopyRecords, MenuToMapGivesTheTwentySixTextsUnderTheirKeys) {
  const MenuCopy menu = MenuCopy::fromJson(Value::map({{"quit", "Beenden"}}));
  const auto map = menu.toMap();
  ASSERT_EQ(map.size(), copy::menu_rows().size());
  // The sizes already agree, so finding each core key in the map rules out a stray key in place of
  // a missing one.
  for (const copy::Row& row : copy::menu_rows()) {
    ASSERT_TRUE(map.contains(std::string(row.key))) << row.key;
  }
  // The sent text goes through to the map, while a text that was not sent appears with its
  // fallback.
  EXPECT_EQ(map.at("quit"), "Beenden");
  EXPECT_EQ(map.at("fix_word_title"), "Fix a word");
}

}  // namespace
}  // namespace quendrile::native
