/*
 * Holds the recording copy table to fixed sizes, markers and literal values, so adding or removing
 * a text means changing the counts here too. The English table is the yardstick for key order, and
 * the other locales are walked in step with it by index. The checks on markers, numbers and names
 * then run over the entries of each locale in kLocales.
 */
#include "core/copy/recording.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quendrile::copy {
namespace {

TEST(RecordingCopy, EveryLocaleHasTheSameHundredFortyTwoKeys) {
  const CopyTable english = recording_copy(Locale::en);
  ASSERT_EQ(english.size(), 142u);
  std::set<std::string_view> keys;
  for (const Entry& e : english) keys.insert(e.key);
  EXPECT_EQ(keys.size(), 142u);
  std::size_t texts = 0;
  for (Locale locale : kLocales) {
    const CopyTable table = recording_copy(locale);
    // Fatal, since english[i] below is read with an index from this table.
    ASSERT_EQ(table.size(), english.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].key, english[i].key);
      EXPECT_FALSE(table[i].text.empty()) << table[i].key;
      ++texts;
    }
  }
  // 142 texts in each of 5 locales: 142 * 5 = 710.
  EXPECT_EQ(texts, 710u);
}

TEST(RecordingCopy, AreaSizes) {
  std::map<std::string_view, std::size_t> areas;
  for (const Entry& e : recording_copy(Locale::en)) {
    for (std::string_view area : {"speakers_", "share_", "processing_", "summary_"}) {
      if (e.key.starts_with(area)) ++areas[area];
    }
  }
  // The four areas hold 29 + 38 + 22 + 9 = 98 keys; the other 44 of the 142 have a different
  // prefix.
  EXPECT_EQ(areas["speakers_"], 29u);
  EXPECT_EQ(areas["share_"], 38u);
  EXPECT_EQ(areas["processing_"], 22u);
  EXPECT_EQ(areas["summary_"], 9u);
}

TEST(RecordingCopy, PlaceholdersOnlyWhereExpected) {
  const std::map<std::string_view, std::string_view> expected = {
      {"speakers_count", "{count}"},
      {"speakers_unknown", "{count}"},
      {"speakers_mixed", "{count}"},
      {"speakers_label", "{number}"},
  };
  for (Locale locale : kLocales) {
    for (const Entry& e : recording_copy(locale)) {
      const auto it = expected.find(e.key);
      if (it == expected.end()) {
        // Any opening brace counts here, so a misspelt marker fails as well.
        EXPECT_EQ(e.text.find('{'), std::string_view::npos) << e.key;
      } else {
        EXPECT_NE(e.text.find(it->second), std::string_view::npos) << e.key;
      }
    }
  }
}

TEST(RecordingCopy, FixedNumbersAndNames) {
  const std::map<std::string_view, std::string_view> fixed = {
      {"speakers_limit", "45"},
      {"share_slack_hint", "600"},
      {"share_title_required", "200"},
      {"unsupported_os", "14.4"},
  };
  for (Locale locale : kLocales) {
    for (const Entry& e : recording_copy(locale)) {
      if (auto it = fixed.find(e.key); it != fixed.end()) {
        EXPECT_NE(e.text.find(it->second), std::string_view::npos) << e.key;
      }
      // These two names stay untranslated in every locale.
      if (e.key == "share_notion" || e.key == "share_slack") {
        EXPECT_EQ(e.text, e.key == "share_notion" ? "Notion" : "Slack");
      }
    }
  }
}

}  // namespace
}  // namespace quendrile::copy
