/*
 * Checks the live status, menu and notice texts, first as tables looked up by key and then as JSON
 * records built from the same rows. The record tests tie the two forms together: the member order
 * must be the row order, and a written record must read back as an equal value. Row counts are
 * fixed numbers, so adding or removing a row means updating them here.
 */
#include "core/copy/status.h"

#include <gtest/gtest.h>

#include "core/copy/shell.h"
#include "core/copy/status_records.h"
#include "core/json/record.h"

namespace quendrile::copy {
namespace {

// Linear search by key; a missing key gives an empty view rather than a failure, so callers must
// compare the result with something non-empty.
std::string_view text_of(const CopyTable& table, std::string_view key) {
  for (const Entry& e : table) {
    if (e.key == key) return e.text;
  }
  return {};
}

TEST(StatusCopy, TableSizes) {
  EXPECT_EQ(live_status_copy(Locale::en).size(), 45u);
  EXPECT_EQ(menu_copy(Locale::en).size(), 26u);
  EXPECT_EQ(notice_copy(Locale::en).size(), 22u);
}

TEST(StatusCopy, KoreanProgressNamesTheTotalFirst) {
  const std::string_view ko = text_of(notice_copy(Locale::ko), "progress");
  ASSERT_NE(ko.find("{total}"), std::string_view::npos);
  // Compares byte positions: in "{total}단계 중 {done}단계" the total stands at 0 and the done count at
  // 18.
  EXPECT_LT(ko.find("{total}"), ko.find("{done}"));
  const std::string_view en = text_of(notice_copy(Locale::en), "progress");
  EXPECT_LT(en.find("{done}"), en.find("{total}"));
}

TEST(StatusCopy, MenuAutoLabelIsNotTheSettingsOne) {
  for (Locale locale : kLocales) {
    EXPECT_NE(text_of(menu_copy(locale), "language_auto"), language_options(locale)[0].label);
  }
  EXPECT_EQ(text_of(menu_copy(Locale::en), "language_auto"), "Detect automatically");
}

TEST(StatusCopy, CapsuleKeysAreShortForms) {
  std::size_t capsules = 0;
  for (const Entry& e : live_status_copy(Locale::en)) {
    if (e.key.starts_with("capsule_")) {
      ++capsules;
      // size() counts bytes, not characters, which is why the limit is checked on the English
      // texts.
      EXPECT_LE(e.text.size(), 20u) << e.key;
    }
  }
  // Keeps the loop from passing without having checked anything, as it would if the prefix
  // changed.
  EXPECT_EQ(capsules, 11u);
}

// `first` and `last` are the keys expected at the two ends of the record; passing them as literals
// checks the row order against something other than the rows themselves.
template <class Out>
void expect_record_follows_table(std::span<const Row> rows, const std::string& first,
                                 const std::string& last) {
  const json::Record<Out>& record = Out::json_record();
  std::vector<std::string_view> keys;
  for (const Row& row : rows) keys.push_back(row.key);
  EXPECT_EQ(record.keys(), keys);
  for (Locale locale : kLocales) {
    const Out out = Out::of(locale);
    ASSERT_EQ(out.texts.size(), rows.size());
    const std::string text = record.to_text(out);
    EXPECT_TRUE(text.starts_with("{\"" + first + "\":\"")) << text.substr(0, 40);
    // The leading comma shows that the member follows another one.
    EXPECT_NE(text.find(",\"" + last + "\":\""), std::string::npos);
    EXPECT_TRUE(text.ends_with("\"}"));
    EXPECT_EQ(record.from_text(text), out);
  }
}

TEST(StatusRecords, MembersInTableOrderAndReadBack) {
  expect_record_follows_table<LiveStatusOut>(live_status_rows(), "cancel_confirm", "open_settings");
  expect_record_follows_table<MenuOut>(menu_rows(), "open", "fix_word_cancel");
  expect_record_follows_table<NoticeOut>(notice_rows(), "failed_title", "try_skip");
}

TEST(StatusRecords, WrittenTextsAreTheLocales) {
  const std::string ko = NoticeOut::json_record().to_text(NoticeOut::of(Locale::ko));
  // The placeholders must leave the record unfilled, and the Korean must be written as plain UTF-8
  // rather than as escapes.
  EXPECT_NE(ko.find("\"progress\":\"{total}단계 중 {done}단계\""), std::string::npos) << ko;
  const std::string en = MenuOut::json_record().to_text(MenuOut::of(Locale::en));
  EXPECT_TRUE(
      en.starts_with(R"({"open":"Open Quendrile","paste_last":"Paste last transcription",)"))
      << en;
}

TEST(StatusRecords, MissingMemberIsRefused) {
  // Only `open` is present, while the menu rows run on to `fix_word_cancel`; reading must throw
  // instead of returning a value with gaps.
  EXPECT_THROW(MenuOut::json_record().from_text(R"({"open":"Open"})"), std::exception);
}

}  // namespace
}  // namespace quendrile::copy
