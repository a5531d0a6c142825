/*
 * Checks the copy tables, the settings paths and the language options against fixed expectations,
 * for each locale in kLocales or for chosen combinations. The tests lean on one layout rule: a
 * table has the same keys in the same order in every locale, so row i of one locale can be
 * compared with row i of another. The first test proves that rule and the later ones use it when
 * they index rows directly. No state is shared between tests, since each builds the lists it needs
 * by calling the functions again.
 */
#include "core/copy/shell.h"

#include <gtest/gtest.h>

#include <set>

namespace quendrile::copy {
namespace {

TEST(CopyTables, SizesAndOneKeyOrderInEveryLocale) {
  const struct {
    const char* name;
    // A plain function pointer, so the three table functions run through one loop; a function
    // joins the list only if it takes a Locale and nothing else.
    CopyTable (*select)(Locale);
    std::size_t size;
  } cases[] = {
      {"shell", shell_copy, 21},
      {"keyboard", keyboard_copy, 28},
      {"keyboard_keys", keyboard_key_labels, 34},
  };
  for (const auto& c : cases) {
    const CopyTable english = c.select(Locale::en);
    EXPECT_EQ(english.size(), c.size) << c.name;
    for (Locale locale : kLocales) {
      const CopyTable table = c.select(locale);
      // ASSERT rather than EXPECT: the loop below indexes `english` by the position in `table`, so
      // a longer table would read past its end.
      ASSERT_EQ(table.size(), english.size()) << c.name;
      for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].key, english[i].key);
    }
  }
}

// Clears one returned list and overwrites a text in another, then asks for both again. If callers
// shared a list, the shell table would come back with 0 rows instead of 21, and the first keyboard
// text would read "changed".
TEST(CopyTables, EveryCallBuildsItsOwnList) {
  CopyTable first = shell_copy(Locale::ko);
  first.clear();
  CopyTable second = keyboard_copy(Locale::ko);
  second[0].text = "changed";
  EXPECT_EQ(shell_copy(Locale::ko).size(), 21u);
  EXPECT_EQ(keyboard_copy(Locale::ko)[0].text, "탭하여 말하기");
}

TEST(CopyTables, KeyNamingOfEachFamily) {
  for (const Entry& e : shell_copy(Locale::en)) {
    // npos means no character outside the set was found, so a digit, a dot or a capital in a shell
    // key fails here.
    EXPECT_EQ(e.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos);
  }
  // The dot is part of the prefix, which keeps the families apart: a key starting with "qdk." does
  // not start with "qd.".
  for (const Entry& e : keyboard_copy(Locale::en)) EXPECT_TRUE(e.key.starts_with("qd.")) << e.key;
  for (const Entry& e : keyboard_key_labels(Locale::en)) {
    EXPECT_TRUE(e.key.starts_with("qdk.")) << e.key;
  }
}

TEST(CopyTables, RowsThatAreTheSameInEveryLanguage) {
  const std::set<std::string_view> same = {
      "qdk.layout.en",     "qdk.layout.ko",      "qdk.layout.es", "qdk.lang.en",
      "qdk.lang.ko",       "qdk.lang.ja",        "qdk.lang.zh",   "qdk.lang.es",
      "qdk.mode.verbatim", "qdk.mode.exactClean"};
  const CopyTable english = keyboard_key_labels(Locale::en);
  for (Locale locale : kLocales) {
    const CopyTable table = keyboard_key_labels(locale);
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Rows fall in three groups: those in `same` must equal the English text, `qdk.shift` and
      // `qdk.capsLock` are left open because a locale may keep the English word, and the rest must
      // differ from English. A new row that is rightly identical everywhere has to be added to
      // `same`, or it is reported as not translated.
      if (same.contains(table[i].key)) {
        EXPECT_EQ(table[i].text, english[i].text) << table[i].key;
      } else if (locale != Locale::en && table[i].key != "qdk.shift" &&
                 table[i].key != "qdk.capsLock") {
        EXPECT_NE(table[i].text, english[i].text) << table[i].key << " is not translated";
      }
    }
  }
  // The view is returned after the temporary table is gone, so this relies on the texts being
  // stored outside the table. An unknown key gives an empty view, which fails the comparisons
  // below.
  auto label = [](Locale l, std::string_view key) {
    for (const Entry& e : keyboard_key_labels(l)) {
      if (e.key == key) return e.text;
    }
    return std::string_view{};
  };
  EXPECT_EQ(label(Locale::ko, "qdk.shift"), "Shift");
  EXPECT_EQ(label(Locale::zh, "qdk.shift"), "Shift");
  EXPECT_EQ(label(Locale::ja, "qdk.capsLock"), "Caps Lock");
  for (Locale locale : kLocales) {
    const CopyTable keyboard = keyboard_copy(locale);
    // Pins the positions as well as the keys, so inserting a row before these two breaks the test
    // even if the texts stay right.
    EXPECT_EQ(keyboard[6].key, "qd.secure");
    EXPECT_EQ(keyboard[7].key, "qd.secureField");
    EXPECT_EQ(keyboard[6].text, keyboard[7].text);
  }
}

TEST(SettingsPath, TextsAndGaps) {
  const struct {
    SettingsTarget target;
    Platform platform;
    Locale locale;
    // Empty where there is no path to show. A gap can belong to a single locale: the microphone on
    // windows has a path in ko but none in es.
    std::string_view text;
  } cases[] = {
      {SettingsTarget::microphone, Platform::windows, Locale::es, ""},
      {SettingsTarget::microphone, Platform::windows, Locale::ko,
       "설정 › 개인 정보 및 보안 › 마이크"},
      {SettingsTarget::select_keyboard, Platform::macos, Locale::en, ""},
      {SettingsTarget::keyboards, Platform::android, Locale::ko,
       "설정 › 시스템 › 언어 및 입력 › 화면 키보드"},
      {SettingsTarget::keyboards, Platform::android, Locale::zh, ""},
      {SettingsTarget::accessibility, Platform::windows, Locale::en, ""},
      {SettingsTarget::keyboard_full_access, Platform::macos, Locale::en, ""},
      {SettingsTarget::keyboard_full_access, Platform::ios, Locale::ja,
       "設定 › Quendrile › キーボード › Quendrile › フルアクセスを許可"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings_path(c.target, c.platform, c.locale), c.text)
        << names::of(c.target) << " " << names::of(c.platform) << " " << c.locale.code();
  }
  // These two targets have no path on any of the four platforms, whatever the locale.
  for (Locale locale : kLocales) {
    for (Platform p : {Platform::macos, Platform::windows, Platform::ios, Platform::android}) {
      EXPECT_EQ(settings_path(SettingsTarget::select_keyboard, p, locale), "");
      EXPECT_EQ(settings_path(SettingsTarget::app_settings, p, locale), "");
    }
  }
}

TEST(LanguageOptions, AutoFirstAndOnlyItsLabelChanges) {
  const std::vector<LanguageOption> english = language_options(Locale::en);
  ASSERT_EQ(english.size(), 6u);
  const char* codes[] = {"auto", "en", "ko", "es", "ja", "zh"};
  for (Locale locale : kLocales) {
    const std::vector<LanguageOption> options = language_options(locale);
    ASSERT_EQ(options.size(), 6u);
    for (std::size_t i = 0; i < options.size(); ++i) {
      EXPECT_EQ(options[i].code, codes[i]);
      // Index 0 is the automatic choice, whose label is translated. The others keep one label in
      // every locale, so the Korean option reads "한국어" even in the zh list.
      if (i > 0) {
        EXPECT_EQ(options[i].label, english[i].label);
      }
    }
    if (locale != Locale::en) {
      EXPECT_NE(options[0].label, english[0].label);
    }
  }
  EXPECT_EQ(english[0].label, "Detect from what I say");
  EXPECT_EQ(language_options(Locale::zh)[2].label, "한국어");
}

}  // namespace
}  // namespace quendrile::copy
