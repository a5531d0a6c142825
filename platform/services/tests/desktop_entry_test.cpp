/*
 * Checks how desktop entry text is read and how locale names are ranked, both by tables of cases.
 * A parse case runs its text through DesktopEntry::parse and compares the validity and the listed
 * keys. A further test fixes the order in which localised tries its candidate names and the
 * spelling that flag accepts. The locale cases feed localeVariants a made-up environment, so the
 * variables of the running process play no part. Its result has the shape of the candidate list
 * that localised takes, most wanted name first.
 */
#include "platform/services/linux/desktop_entry.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::platform::xdg {
namespace {

using namespace std::string_literals;
using Lookup = std::optional<std::string>;

// One row of the parse table. Only the keys in values are looked up, so a row must list a key to
// say anything about it.
struct ParseCase {
  const char* what;
  // A std::string and not a C string, because one row carries a zero byte in the middle of its
  // text.
  std::string text;
  // In these rows it hangs on the group header alone: a group holding just Name=Real is valid,
  // while Name=X under some other group is not.
  bool valid;
  std::map<std::string, Lookup> values;  // key -> value() expected
};

class DesktopEntryParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DesktopEntryParse, ReadsTheKeysOfTheDesktopEntryGroup) {
  const ParseCase& c = GetParam();
  const DesktopEntry entry = DesktopEntry::parse(c.text);
  EXPECT_EQ(entry.valid(), c.valid) << c.what;
  for (const auto& [key, expected] : c.values) {
    // An expected std::nullopt asks for the key to be absent, which differs from a key with an
    // empty value.
    EXPECT_EQ(entry.value(key), expected) << c.what << ": " << key;
  }
}

// In the escapes row \s, \t, \n, \r and a doubled backslash are decoded, while \; and \x keep
// their backslash, as does the single one at the end of the line. In the row of broken lines,
// Name=Kept still counts after the unclosed header [Broken header, so such a line does not end the
// current group. The row with the zero byte needs the s suffix, since a plain literal would stop
// at that byte.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopEntryParse,
    ::testing::Values(
        ParseCase{"plain entry",
                  "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=editor %U\n",
                  true,
                  {{"Type", "Application"}, {"Name", "Text Editor"}, {"Exec", "editor %U"}}},
        ParseCase{"comments and blank lines before and inside the group",
                  "# a comment\n\n[Desktop Entry]\n  # indented comment\nName=Editor\n\n",
                  true,
                  {{"Name", "Editor"}, {"# indented comment", std::nullopt}}},
        ParseCase{"keys of other groups do not count, nor keys before any group",
                  "Name=Before\n[Desktop Action new]\nName=New Window\n[Desktop Entry]\n"
                  "Type=Application\n[Other]\nName=Other\nExec=other\n",
                  true,
                  {{"Name", std::nullopt}, {"Exec", std::nullopt}, {"Type", "Application"}}},
        ParseCase{"the group after other groups",
                  "[Desktop Action x]\nName=X\n[Desktop Entry]\nName=Real\n",
                  true,
                  {{"Name", "Real"}}},
        ParseCase{"a second Desktop Entry group is ignored",
                  "[Desktop Entry]\nName=First\n[Desktop Entry]\nName=Second\nIcon=i\n",
                  true,
                  {{"Name", "First"}, {"Icon", std::nullopt}}},
        ParseCase{"no Desktop Entry group",
                  "[Desktop Action x]\nName=X\n",
                  false,
                  {{"Name", std::nullopt}}},
        ParseCase{"empty text", "", false, {}},
        ParseCase{"blanks around the equals sign, trailing blanks kept",
                  "[Desktop Entry]\nName  =  Spaced \nIcon\t=\ticon\n",
                  true,
                  {{"Name", "Spaced "}, {"Icon", "icon"}}},
        ParseCase{"the first of duplicate keys wins",
                  "[Desktop Entry]\nName=One\nName=Two\n",
                  true,
                  {{"Name", "One"}}},
        ParseCase{"escapes",
                  "[Desktop Entry]\nComment=\\sa\\tb\\nc\\rd\\\\e\\;f\\x\\\n",
                  true,
                  {{"Comment", " a\tb\nc\rd\\e\\;f\\x\\"}}},
        ParseCase{"CRLF line ends",
                  "[Desktop Entry]\r\nName=Windows\r\nType=Application\r\n",
                  true,
                  {{"Name", "Windows"}, {"Type", "Application"}}},
        ParseCase{"broken lines are skipped",
                  "[Desktop Entry]\nthis line has no equals sign\n=no key\nBad Key=x\n"
                  "Ünicode=x\nName[=x\nName[]=x\nName[de]]=x\n[Broken header\nName=Kept\n",
                  true,
                  {{"Name", "Kept"},
                   {"Bad Key", std::nullopt},
                   {"", std::nullopt},
                   {"Name[", std::nullopt},
                   {"Name[]", std::nullopt}}},
        ParseCase{"localised keys are their own keys",
                  "[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[sr@latin]=Datoteke\n",
                  true,
                  {{"Name", "Files"}, {"Name[de]", "Dateien"}, {"Name[sr@latin]", "Datoteke"}}},
        ParseCase{"bytes that are not UTF-8 are kept as written",
                  "[Desktop Entry]\nName=Caf\xe9\nName[fr]=\xff\xfe\n",
                  true,
                  {{"Name", "Caf\xe9"}, {"Name[fr]", "\xff\xfe"}}},
        ParseCase{"a zero byte inside a value and no final line end",
                  "[Desktop Entry]\nName=a\0b\nIcon=last"s,
                  true,
                  {{"Name", "a\0b"s}, {"Icon", "last"}}}));

// Candidates are tried in the order given, whatever the order of the lines in the text, and the
// plain key is the last resort.
TEST(DesktopEntry, LocalisedValuesFollowTheLocaleOrderThenFallBack) {
  const DesktopEntry entry = DesktopEntry::parse(
      "[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien AT\n"
      "Name[sr@latin]=Datoteke\nComment=Browse\nNoDisplay=true\nHidden=True\nTerminal=1\n");
  EXPECT_EQ(entry.localised("Name", {"de_AT", "de"}), "Dateien AT");
  // No Name[de_CH] exists, so the search moves on to de. The entry does not shorten names by
  // itself here; the caller lists de explicitly.
  EXPECT_EQ(entry.localised("Name", {"de_CH", "de"}), "Dateien");
  EXPECT_EQ(entry.localised("Name", {"sr_RS@latin", "sr@latin", "sr"}), "Datoteke");
  // Name[fr] is missing and nothing else is listed, so the plain Name answers, just as it does for
  // an empty list.
  EXPECT_EQ(entry.localised("Name", {"fr"}), "Files");
  EXPECT_EQ(entry.localised("Name", {}), "Files");
  EXPECT_EQ(entry.localised("Comment", {"de"}), "Browse");
  // Neither Icon[de] nor Icon is in the text, and that gives no value instead of an empty string.
  EXPECT_EQ(entry.localised("Icon", {"de"}), std::nullopt);
  EXPECT_TRUE(entry.flag("NoDisplay"));
  EXPECT_FALSE(entry.flag("Hidden"));  // only the exact word "true"
  EXPECT_FALSE(entry.flag("Terminal"));
  EXPECT_FALSE(entry.flag("Missing"));
}

struct LocaleCase {
  const char* what;
  // Holds only the variables that are set. A variable set to the empty string is a separate case:
  // the row with an empty LC_ALL passes over it to LC_MESSAGES.
  std::map<std::string, std::string> environment;
  // Empty for the C and POSIX locales, which leaves localised with nothing but the plain key.
  std::vector<std::string> expected;
};

class LocaleVariants : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleVariants, ListsTheLocaleNamesMostWantedFirst) {
  const LocaleCase& c = GetParam();
  // Stands in for the process environment, so that the rows neither depend on the machine nor
  // change global state.
  const auto environment = [&](const char* name) -> std::optional<std::string> {
    const auto it = c.environment.find(name);
    // Unset has to be told apart from set but empty, hence no value here and not an empty string.
    if (it == c.environment.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(localeVariants(environment), c.expected) << c.what;
}

// Worked example, last row: LANGUAGE pt_BR:de::en gives pt_BR and its shorter form pt, then de,
// skips the empty part, then en. LANG de_DE.UTF-8 loses its encoding and adds de_DE; its short
// form de is already listed and is not repeated. In the second row the C locale in LANG yields an
// empty list although LANGUAGE names de.
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleVariants,
    ::testing::Values(LocaleCase{"nothing set is the C locale", {}, {}},
                      LocaleCase{"C and POSIX", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {}},
                      LocaleCase{"POSIX", {{"LC_ALL", "POSIX"}}, {}},
                      LocaleCase{"all parts",
                                 {{"LANG", "sr_RS.UTF-8@latin"}},
                                 {"sr_RS@latin", "sr_RS", "sr@latin", "sr"}},
                      LocaleCase{"country only", {{"LANG", "de_AT.UTF-8"}}, {"de_AT", "de"}},
                      LocaleCase{"language only", {{"LANG", "fr"}}, {"fr"}},
                      LocaleCase{"LC_ALL over LC_MESSAGES over LANG",
                                 {{"LC_ALL", "it_IT"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}},
                                 {"it_IT", "it"}},
                      LocaleCase{"LC_MESSAGES over LANG, empty LC_ALL ignored",
                                 {{"LC_ALL", ""}, {"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}},
                                 {"de_DE", "de"}},
                      LocaleCase{"LANGUAGE first, then the locale, without repeats",
                                 {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "pt_BR:de::en"}},
                                 {"pt_BR", "pt", "de", "en", "de_DE"}}));

}  // namespace
}  // namespace quendrile::platform::xdg
