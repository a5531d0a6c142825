/*
 * Pins down how categories and tones are resolved, what the list and option functions return, and
 * the text form of both override maps. The resolution and list tests build their maps by hand, so
 * they can hold entries that the loaders would refuse. The two parameterised suites share one case
 * record: each case loads a text, saves the resulting map and compares that text and the dropped
 * pieces, which exercises parser and writer together.
 */
#include "core/app_context/app_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrile {
namespace {

TEST(AppContextResolve, BuiltinTableIsExactBytes) {
  const AppOverrides none;
  EXPECT_EQ(app_context::resolve("com.apple.mail", none), AppCategory::writing);
  EXPECT_EQ(app_context::resolve("com.microsoft.VSCode", none), AppCategory::code);
  EXPECT_EQ(app_context::resolve("dev.warp.Warp-Stable", none), AppCategory::terminal);
  EXPECT_EQ(app_context::resolve("ru.keepcoder.Telegram", none), AppCategory::chat);
  // Apart from the empty and the unknown id, each of these differs from a table entry only in case
  // or in one outer space, so a lookup that trimmed or folded case would fail here.
  for (const char* id : {"COM.APPLE.MAIL", "com.apple.mail ", " com.apple.mail", "",
                         "org.example.unknown", "com.apple.Mail"}) {
    EXPECT_EQ(app_context::resolve(id, none), AppCategory::other) << id;
  }
}

TEST(AppContextResolve, OverridesWinOverTheTable) {
  // The three entries replace a built-in category, hide one behind `other`, and add an app that
  // the table lacks. Obsidian has no entry and falls through to the table.
  const AppOverrides overrides = {{"com.apple.mail", AppCategory::code},
                                  {"com.apple.Notes", AppCategory::other},
                                  {"org.example.chat", AppCategory::chat}};
  EXPECT_EQ(app_context::resolve("com.apple.mail", overrides), AppCategory::code);
  EXPECT_EQ(app_context::resolve("com.apple.Notes", overrides), AppCategory::other);
  EXPECT_EQ(app_context::resolve("org.example.chat", overrides), AppCategory::chat);
  EXPECT_EQ(app_context::resolve("md.obsidian", overrides), AppCategory::writing);
}

TEST(AppContextList, RowsFollowTheTableAndShowOverrides) {
  const auto rows = app_context::app_list(
      {{"com.apple.mail", AppCategory::code}, {"not.in.table", AppCategory::chat}});
  // The override for `not.in.table` adds no row, so the count stays at the table's 16 and only
  // Mail is marked as overridden below.
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows.front(), (app_context::AppContextOut{"com.microsoft.VSCode", "Visual Studio Code",
                                                      "code", false}));
  EXPECT_EQ(rows[1].label, "Cursor");
  // Index 12 is Mail's place in the built-in table; inserting or reordering apps there shifts
  // these positions.
  EXPECT_EQ(rows[12], (app_context::AppContextOut{"com.apple.mail", "Mail", "code", true}));
  EXPECT_EQ(rows.back(), (app_context::AppContextOut{"notion.id", "Notion", "writing", false}));
  int overridden = 0;
  for (const auto& row : rows) overridden += row.overridden ? 1 : 0;
  EXPECT_EQ(overridden, 1);
}

TEST(ToneResolve, OnlyChatAndWritingTakeATone) {
  const ToneOverrides empty;
  EXPECT_EQ(tone::resolve(AppCategory::writing, empty), PolishTone::neutral);
  EXPECT_EQ(tone::resolve(AppCategory::chat, empty), PolishTone::as_spoken);
  // `code` and `other` could not come from `tone::load_overrides`, which drops them. They are here
  // to show that `resolve` ignores such entries instead of returning `formal`.
  const ToneOverrides all = {{"chat", PolishTone::formal},
                             {"writing", PolishTone::casual},
                             {"code", PolishTone::formal},
                             {"other", PolishTone::formal}};
  EXPECT_EQ(tone::resolve(AppCategory::chat, all), PolishTone::formal);
  EXPECT_EQ(tone::resolve(AppCategory::writing, all), PolishTone::casual);
  for (AppCategory c : {AppCategory::code, AppCategory::terminal, AppCategory::other}) {
    EXPECT_EQ(tone::resolve(c, all), PolishTone::as_spoken) << names::of(c);
  }
}

TEST(ToneList, ShowsResolvedToneAndOverride) {
  // `as_spoken` is already the default for chat, so the `true` expected in the first row shows
  // that the flag reports an entry's presence, not a changed tone.
  const auto rows = tone::tone_list({{"chat", PolishTone::as_spoken}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (tone::ToneOut{"chat", "as_spoken", true}));
  EXPECT_EQ(rows[1], (tone::ToneOut{"writing", "neutral", false}));
  EXPECT_EQ(tone::tone_categories(), (std::vector<std::string>{"chat", "writing"}));
}

// The labels differ from the names, so the checks on the first and last options show both that the
// order is kept and that the callback's text lands in the second field.
TEST(Options, CategoryAndToneOptionsUseCallerLabels) {
  const auto categories =
      app_context::category_options([](AppCategory c) { return "L-" + std::string(names::of(c)); });
  ASSERT_EQ(categories.size(), 5u);
  EXPECT_EQ(categories[0], (OptionOut{"code", "L-code"}));
  EXPECT_EQ(categories[4], (OptionOut{"other", "L-other"}));
  const auto tones =
      tone::tone_options([](PolishTone t) { return std::string(names::of(t)) + "!"; });
  ASSERT_EQ(tones.size(), 4u);
  EXPECT_EQ(tones[0], (OptionOut{"as_spoken", "as_spoken!"}));
  EXPECT_EQ(tones[3], (OptionOut{"formal", "formal!"}));
}

TEST(EnumTexts, RoundTripAndAreCaseSensitive) {
  EXPECT_EQ(names::list<AppCategory>(),
            (std::array<std::string_view, 5>{"code", "terminal", "chat", "writing", "other"}));
  EXPECT_EQ(names::list<PolishTone>(),
            (std::array<std::string_view, 4>{"as_spoken", "casual", "neutral", "formal"}));
  // Saving writes `names::of` and loading reads `names::find`, so an entry survives being saved
  // and loaded only if the two are inverses for each value.
  for (AppCategory c : names::values<AppCategory>())
    EXPECT_EQ(names::find<AppCategory>(names::of(c)), c);
  for (PolishTone t : names::values<PolishTone>())
    EXPECT_EQ(names::find<PolishTone>(names::of(t)), t);
  EXPECT_FALSE(names::find<AppCategory>("Code"));
  // The lookup itself does not trim; `load_entries` strips the space around a value before asking.
  EXPECT_FALSE(names::find<AppCategory>("code "));
  EXPECT_FALSE(names::find<PolishTone>("Formal"));
  EXPECT_FALSE(names::find<PolishTone>("as-spoken"));
}

struct LoadCase {
  // Becomes the test name suffix, so it must be unique within its suite and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
  std::string saved;  // save_overrides of the resulting map
  // In input order, each with its original surrounding spaces, because the loader records the
  // piece before trimming.
  std::vector<std::string> dropped;
};

class AppOverridesLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(AppOverridesLoad, MapAndDroppedPieces) {
  const auto& c = GetParam();
  const auto loaded = app_context::load_overrides(c.text);
  // Comparing the saved text checks keys, values and order at once; the expected texts therefore
  // list keys in map order, not input order.
  EXPECT_EQ(app_context::save_overrides(loaded.map), c.saved);
  EXPECT_EQ(loaded.dropped, c.dropped);
}

// `SpacesEverywhere` puts ideographic and no-break spaces, a tab and a line feed around its parts;
// all are trimmed, and the last piece, a lone line feed, vanishes unreported. `ByteOrder` and
// `NonAsciiKeyAfterAscii` fix the sort by unsigned byte: `Z` (0x5A), `a` (0x61), `z` (0x7A), then
// 0xC3, which a signed comparison would put first.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppOverridesLoad,
    testing::Values(
        LoadCase{"Empty", "", "", {}}, LoadCase{"SeparatorsOnly", ";;  ;\t;", "", {}},
        LoadCase{"TwoEntries", "a=code;b=chat", "a=code;b=chat", {}},
        LoadCase{"SpacesEverywhere", " \u3000b = chat ;\ta =code\u00a0;\n", "a=code;b=chat", {}},
        LoadCase{"KeyWithInnerSpace", "My App=writing", "My App=writing", {}},
        LoadCase{"NoEquals", "a=code; junk ;b=chat", "a=code;b=chat", {" junk "}},
        LoadCase{"EmptyKey", " =code;x=other", "x=other", {" =code"}},
        LoadCase{"EmptyValue", "a= ", "", {"a= "}},
        LoadCase{"SecondEquals", "a=code=x", "", {"a=code=x"}},
        LoadCase{"CapitalValue", "a=Code", "", {"a=Code"}},
        LoadCase{"LaterReplaces", "a=code;a=chat", "a=chat", {}},
        LoadCase{
            "ByteOrder", "zeta=code;Zeta=chat;alpha=other", "Zeta=chat;alpha=other;zeta=code", {}},
        LoadCase{"NonAsciiKeyAfterAscii",
                 "\xc3\xa9t\xc3\xa9=code;z=chat",
                 "z=chat;\xc3\xa9t\xc3\xa9=code",
                 {}},
        LoadCase{"InvalidUtf8KeptAsKey", "\xff=code", "\xff=code", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class ToneOverridesLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(ToneOverridesLoad, MapAndDroppedPieces) {
  const auto& c = GetParam();
  const auto loaded = tone::load_overrides(c.text);
  EXPECT_EQ(tone::save_overrides(loaded.map), c.saved);
  EXPECT_EQ(loaded.dropped, c.dropped);
}

// In `MixedPieces`, `chat=formal` is stored, `code` is refused as a key, `loud` is refused as a
// tone, the blank piece is skipped, ` nothing here ` has no `=`, and the final `chat=neutral`
// replaces `formal`.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToneOverridesLoad,
    testing::Values(
        LoadCase{"Empty", "", "", {}},
        LoadCase{"Spaced", " writing = formal ; chat= casual", "chat=casual;writing=formal", {}},
        LoadCase{"MixedPieces",
                 "chat=formal; code=casual ;writing = loud;  ; nothing here ;chat=neutral",
                 "chat=neutral",
                 {" code=casual ", "writing = loud", " nothing here "}},
        LoadCase{"CapitalKeyOrValue",
                 "Chat=formal;writing=Formal",
                 "",
                 {"Chat=formal", "writing=Formal"}},
        LoadCase{"NoToneCategories",
                 "code=formal;terminal=casual;other=neutral",
                 "",
                 {"code=formal", "terminal=casual", "other=neutral"}},
        LoadCase{"SecondEquals", "chat=formal=x", "", {"chat=formal=x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The `Empty` cases above cover the way back: empty text loads as an empty map with nothing
// dropped.
TEST(SaveOverrides, EmptyMapsGiveEmptyText) {
  EXPECT_EQ(app_context::save_overrides({}), "");
  EXPECT_EQ(tone::save_overrides({}), "");
}

}  // namespace
}  // namespace quendrile
