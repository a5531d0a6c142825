// Every copy family has the same keys in every locale, the same placeholders, the numbers of
// the English text, and a text wherever English has one.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/copy/tests/copy_data.h"

namespace quendrile::copy::testing {
namespace {

// Keeps order and repeats, which the duplicate check and the comparison between locales both rely
// on.
std::vector<std::string> keys_of(const Texts& texts) {
  std::vector<std::string> keys;
  for (const auto& [key, text] : texts) keys.push_back(key);
  return keys;
}

TEST(CopyParity, EveryFamilyMatchesEnglishInEveryLocale) {
  for (const Family& family : families()) {
    SCOPED_TRACE(family.name);
    const Texts english = family.texts(Locale::en);
    ASSERT_FALSE(english.empty());
    const std::vector<std::string> keys = keys_of(english);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size())
        << "a key occurs twice";
    for (Locale locale : kLocales) {
      SCOPED_TRACE(std::string(locale.code()));
      const Texts texts = family.texts(locale);
      // Fatal, because the loop below pairs texts[i] with english[i] by position.
      ASSERT_EQ(keys_of(texts), keys);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& [key, text] = texts[i];
        const std::string& source = english[i].second;
        SCOPED_TRACE(key);
        if (source.empty()) {
          EXPECT_EQ(text, "") << "English has no text here";
          continue;
        }
        // may_lack is tested before the call since an empty std::function throws. The exemption
        // covers a missing text; one that is present still gets the checks below.
        if (text.empty() && family.may_lack && family.may_lack(key, locale)) continue;
        EXPECT_FALSE(text.empty());
        // Both lists are sorted, so a translation may place its markers in another order, but not
        // drop or repeat one.
        EXPECT_EQ(placeholders(text), placeholders(source));
        const std::vector<std::string> found = numbers(text);
        // Checked in one direction: a translation may hold extra numbers, and a single "2"
        // satisfies two of them in English.
        for (const std::string& n : numbers(source)) {
          EXPECT_NE(std::find(found.begin(), found.end(), n), found.end())
              << "number " << n << " missing from \"" << text << "\"";
        }
      }
    }
  }
}

TEST(CopyParity, HelpersFindPlaceholdersAndNumbers) {
  EXPECT_EQ(placeholders("{total}단계 중 {done}단계"),
            (std::vector<std::string>{"{done}", "{total}"}));
  EXPECT_EQ(placeholders("no markers"), std::vector<std::string>{});
  // The dot after 600 ends the sentence and isn't part of the number, unlike the one in 14.4.
  EXPECT_EQ(numbers("macOS 14.4 or later, up to 600."), (std::vector<std::string>{"14.4", "600"}));
  EXPECT_EQ(numbers("Qwen 0.6B, 713 MB"), (std::vector<std::string>{"0.6", "713"}));
}

}  // namespace
}  // namespace quendrile::copy::testing
