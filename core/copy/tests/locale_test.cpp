/*
 * Pins how Locale::from_tag reads a language tag and how the locales are numbered. The part before
 * the first "-" or "_" decides, in either letter case, and a tag that isn't recognised falls back
 * to English. The order of kLocales matters as well, since index() has to equal the position in
 * it.
 */
#include "core/copy/locale.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::copy {
namespace {

TEST(LocaleFromTag, PrimarySubtagOfTwoLettersInAnyCase) {
  const struct {
    std::string tag;
    Locale expected;
  } cases[] = {
      {"ko", Locale::ko},
      {"ko-KR", Locale::ko},
      {"KO_kr", Locale::ko},
      {"ko_", Locale::ko},
      {"KO", Locale::ko},
      {"es", Locale::es},
      {"es-419", Locale::es},
      {"ja", Locale::ja},
      {"JA", Locale::ja},
      {"ja-JP", Locale::ja},
      {"zh", Locale::zh},
      {"zh-CN", Locale::zh},
      {"zh-Hant-TW", Locale::zh},
      {"zh_Hant_TW", Locale::zh},
      {"zH-x-private", Locale::zh},
      {"en", Locale::en},
      {"en-US", Locale::en},
      {"EN", Locale::en},
      {"", Locale::en},
      {"e", Locale::en},
      {"kor", Locale::en},
      {"jpn", Locale::en},
      {"_ko", Locale::en},
      {"-ko", Locale::en},
      {"pt-BR", Locale::en},
      {"fr", Locale::en},
      {"k o", Locale::en},
      {"ko ", Locale::en},
      {"\xED\x95\x9C", Locale::en},
      {"\xC3\xA9", Locale::en},  // one two-byte character
      {"\xC3\xA9-ko", Locale::en},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Locale::from_tag(c.tag), c.expected) << "tag \"" << c.tag << "\"";
  }
}

TEST(LocaleFromTag, OnlyTheFirstSeparatorCounts) {
  EXPECT_EQ(Locale::from_tag("ja_JP-x"), Locale::ja);
  EXPECT_EQ(Locale::from_tag("es-ES_y"), Locale::es);
  // The explicit length keeps the NUL byte: the part before "-" is three bytes, "ko" and NUL, so
  // it isn't Korean. Without the length the string would end at "ko".
  EXPECT_EQ(Locale::from_tag(std::string("ko\0-x", 5)), Locale::en);
}

TEST(Locale, CodesAndOrder) {
  const char* codes[] = {"en", "ko", "es", "ja", "zh"};
  for (std::size_t i = 0; i < kLocales.size(); ++i) {
    EXPECT_EQ(kLocales[i].index(), i);
    EXPECT_EQ(kLocales[i].code(), codes[i]);
    EXPECT_EQ(Locale::from_tag(codes[i]), kLocales[i]);
  }
  EXPECT_EQ(Locale(), Locale::en);
}

}  // namespace
}  // namespace quendrile::copy
