/*
 * Checks the personal dictionary, where an entry is identified by language and exact term and "*"
 * marks entries listed for every language. Adding, removing and learning a correction all work on
 * the same row: removal leaves a tombstone, and a later add or correction revives it under its old
 * id. Each real change moves updated_at forward even if the given time does not. The replaces text
 * holds misheard forms, one per line, which learn_correction() extends and list_replacements()
 * turns into pairs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/testing/store_rows.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using ::testing::ElementsAre;
using testing::list_replacements;

// The fields follow the column order of the SELECT in row(). The defaulted comparison lets a test
// check a whole row at once, so an unexpected change in any column shows up.
struct Row {
  std::optional<std::string> reading;
  std::optional<std::string> replaces;
  std::int64_t created_at;
  std::int64_t updated_at;
  std::optional<std::int64_t> deleted_at;
  bool operator==(const Row&) const = default;
};

class Dictionary : public ::testing::Test {
 protected:
  // Reads the table directly, so it also returns tombstones, which has_term() and the term lists
  // leave out.
  Row row(std::string_view lang, std::string_view term) {
    return store_.connection().query_row(
        "SELECT reading, replaces, created_at, updated_at, deleted_at FROM personal_dictionary "
        "WHERE lang = ?1 AND term = ?2",
        [](const sqlite::Statement& r) {
          return Row{r.get<std::optional<std::string>>(0), r.get<std::optional<std::string>>(1),
                     r.get<std::int64_t>(2), r.get<std::int64_t>(3),
                     r.get<std::optional<std::int64_t>>(4)};
        },
        lang, term);
  }
  // Joins language and term so that one ElementsAre checks the order and the language of each
  // entry together.
  std::vector<std::string> terms(const std::vector<DictEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.lang + ":" + e.term);
    return out;
  }

  Store store_ = Store::open_in_memory();
};

TEST_F(Dictionary, ReAddKeepsIdAndMovesUpdatedAtForward) {
  const auto id = store_.add_term("en", "Quendrile", "kwen-dril", "quendril", 100);
  EXPECT_EQ(row("en", "Quendrile"), (Row{"kwen-dril", "quendril", 100, 100, std::nullopt}));
  EXPECT_EQ(store_.add_term("en", "Quendrile", std::nullopt, std::nullopt, 100), id);
  // Same time: one more than before. A hint left out is cleared.
  EXPECT_EQ(row("en", "Quendrile"), (Row{std::nullopt, std::nullopt, 100, 101, std::nullopt}));
  // The new updated_at is the later of the given time and the old value plus one. Here 50 loses to
  // 101 + 1 = 102; below, 500 beats 103 and is taken as it is.
  EXPECT_EQ(store_.add_term("en", "Quendrile", "r", std::nullopt, 50), id);  // clock went back
  EXPECT_EQ(row("en", "Quendrile").updated_at, 102);
  EXPECT_EQ(store_.add_term("en", "Quendrile", "r", std::nullopt, 500), id);
  EXPECT_EQ(row("en", "Quendrile").updated_at, 500);
}

TEST_F(Dictionary, RemoveLeavesATombstoneAndAddRevivesIt) {
  const auto id = store_.add_term("en", "Zembo", "zem-bo", "zembo\nsambo", 100);
  EXPECT_TRUE(store_.remove_term(id, 100));
  // Removal clears both hints and keeps created_at. deleted_at takes the given time, 100, while
  // updated_at still has to move past its old value, to 101.
  EXPECT_EQ(row("en", "Zembo"), (Row{std::nullopt, std::nullopt, 100, 101, 100}));
  EXPECT_FALSE(store_.has_term("en", "Zembo"));
  EXPECT_FALSE(store_.remove_term(id, 200));  // already a tombstone: nothing changes
  EXPECT_EQ(row("en", "Zembo").updated_at, 101);
  EXPECT_FALSE(store_.remove_term(id + 100, 200));

  EXPECT_EQ(store_.add_term("en", "Zembo", std::nullopt, std::nullopt, 300), id);
  // Revival keeps the id and the first created_at, and clears deleted_at.
  EXPECT_EQ(row("en", "Zembo"), (Row{std::nullopt, std::nullopt, 100, 300, std::nullopt}));
  EXPECT_TRUE(store_.has_term("en", "Zembo"));
}

TEST_F(Dictionary, HasTermIsExact) {
  store_.add_term("en", "Zembo", std::nullopt, std::nullopt, 1);
  EXPECT_TRUE(store_.has_term("en", "Zembo"));
  EXPECT_FALSE(store_.has_term("en", "zembo"));
  EXPECT_FALSE(store_.has_term("en", " Zembo"));
  EXPECT_FALSE(store_.has_term("ko", "Zembo"));
  // "*" is matched literally here and is no wildcard, although list_terms() adds the "*" entries
  // to every language.
  EXPECT_FALSE(store_.has_term("*", "Zembo"));
}

TEST_F(Dictionary, ListsPerLanguageAllAndKnownSpellings) {
  store_.add_term("en", "beta", std::nullopt, std::nullopt, 1);
  store_.add_term("*", "Alpha", std::nullopt, std::nullopt, 1);
  store_.add_term("ko", "gamma", std::nullopt, std::nullopt, 1);
  store_.add_term("en", "alpha", "al-fa", "alfa", 7);
  const auto gone = store_.add_term("en", "delta", std::nullopt, std::nullopt, 1);
  store_.remove_term(gone, 2);

  EXPECT_THAT(terms(store_.list_terms("en")), ElementsAre("*:Alpha", "en:alpha", "en:beta"));
  EXPECT_THAT(terms(store_.list_terms("*")), ElementsAre("*:Alpha"));
  // A language without terms of its own still gets the "*" entries.
  EXPECT_THAT(terms(store_.list_terms("fr")), ElementsAre("*:Alpha"));
  EXPECT_THAT(terms(store_.list_all_terms()),
              ElementsAre("*:Alpha", "en:alpha", "en:beta", "ko:gamma"));
  // Gives bare spellings without a language and still includes "delta", which was removed.
  EXPECT_THAT(store_.term_spellings_including_removed(),
              ElementsAre("Alpha", "alpha", "beta", "delta", "gamma"));

  // Index 1 relies on the order checked above, where "*:Alpha" comes first. The expected id is
  // copied from the entry itself, so only the other fields are really compared.
  const DictEntry alpha = store_.list_terms("en")[1];
  EXPECT_EQ(alpha, (DictEntry{alpha.id, "en", "alpha", "al-fa", "alfa", 7}));
}

TEST_F(Dictionary, ReplacementPairs) {
  // Forms are split at line feeds and trimmed. The blank line is dropped, and so is "Quendrile\r",
  // which after trimming equals the term itself. That leaves "quendril" and "kwendrile"; the
  // reading hint yields no pair.
  store_.add_term("en", "Quendrile", "not a replacement", " quendril \n\nQuendrile\r\n kwendrile",
                  1);
  store_.add_term("*", "Zembo", std::nullopt, "zembo", 1);
  store_.add_term("en", "NoForms", "hint", std::nullopt, 1);
  store_.add_term("ko", "Other", std::nullopt, "other", 1);
  EXPECT_EQ(list_replacements(store_, "en"),
            (std::vector<ReplacementPair>{
                {"quendril", "Quendrile"}, {"kwendrile", "Quendrile"}, {"zembo", "Zembo"}}));
}

TEST_F(Dictionary, SameKeyInDictionaryAndSnippetsCoexist) {
  store_.add_term("en", "sig", std::nullopt, std::nullopt, 1);
  // The column name is quoted because TRIGGER is an SQL keyword.
  store_.connection().execute(
      "INSERT INTO snippets (lang, \"trigger\", body, created_at) VALUES ('en', 'sig', 'x', 1)");
  EXPECT_TRUE(store_.has_term("en", "sig"));
}

TEST_F(Dictionary, LearnCorrectionRefusals) {
  struct Case {
    const char* label;
    std::string heard;
    std::string term;
  };
  const Case cases[] = {
      {"blank heard", "  ", "Term"},
      {"blank term", "word", "\u3000"},
      {"same after trimming", " Term ", "Term"},
      {"line feed inside heard", "two\nlines", "Term"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(store_.learn_correction("en", c.heard, c.term, 5));
  }
  // Removed terms are included in this list, so an empty result means a refusal does not even
  // leave a tombstone.
  EXPECT_TRUE(store_.term_spellings_including_removed().empty());
}

TEST_F(Dictionary, LearnCorrectionCreatesTrimmedTerm) {
  EXPECT_TRUE(store_.learn_correction("en", "  quendril ", " Quendrile\n", 5));
  EXPECT_EQ(row("en", "Quendrile"), (Row{std::nullopt, "quendril", 5, 5, std::nullopt}));
  // Differs from the term only in case: still learned.
  EXPECT_TRUE(store_.learn_correction("en", "zembo", "Zembo", 6));
  EXPECT_EQ(row("en", "Zembo").replaces, "zembo");
}

TEST_F(Dictionary, LearnCorrectionAppendsAndNormalises) {
  store_.add_term("en", "Quendrile", "hint", "quendril\n\n  kwendril \r\n", 10);
  // Appending also tidies the stored list: the blank line goes, "  kwendril \r" is trimmed, and
  // the new form comes last in its own case. The reading hint survives, whereas add_term() without
  // one would clear it. The time is again 10, so updated_at becomes 11.
  EXPECT_TRUE(store_.learn_correction("en", "Quindrel", "Quendrile", 10));
  EXPECT_EQ(row("en", "Quendrile"),
            (Row{"hint", "quendril\nkwendril\nQuindrel", 10, 11, std::nullopt}));
}

TEST_F(Dictionary, LearnCorrectionKnownFormInOtherCase) {
  store_.add_term("en", "Straße", std::nullopt, "STRASSE\nÉcole", 10);
  const Row before = row("en", "Straße");
  // Known forms are compared in lower case: "STRASSE" becomes "strasse", which equals the heard
  // text. A form already known changes nothing, so updated_at stays at 10.
  EXPECT_FALSE(store_.learn_correction("en", "strasse", "Straße", 20));
  EXPECT_FALSE(store_.learn_correction("en", "école", "Straße", 20));  // full lower-case mapping
  EXPECT_EQ(row("en", "Straße"), before);
  // One "s" short of the known form, so it counts as new.
  EXPECT_TRUE(store_.learn_correction("en", "strase", "Straße", 20));
}

TEST_F(Dictionary, LearnCorrectionPerLanguageAndOnTombstones) {
  store_.add_term("ko", "Zembo", std::nullopt, "jembo", 1);
  // The Korean entry with the same spelling is a separate row, so this creates an English one and
  // leaves "jembo" alone.
  EXPECT_TRUE(store_.learn_correction("en", "zimbo", "Zembo", 2));
  EXPECT_EQ(row("en", "Zembo").replaces, "zimbo");
  EXPECT_EQ(row("ko", "Zembo").replaces, "jembo");

  const auto id = store_.add_term("en", "Gone", "old hint", "gon", 3);
  store_.remove_term(id, 4);
  EXPECT_TRUE(store_.learn_correction("en", "gohn", "Gone", 4));
  // Removal had already cleared "old hint" and "gon", so the revived row holds only the new form.
  // It was removed at 4 and corrected at 4, which moves updated_at to 5.
  EXPECT_EQ(row("en", "Gone"), (Row{std::nullopt, "gohn", 3, 5, std::nullopt}));
  // Getting the first id back shows that the correction revived the old row instead of adding
  // another.
  EXPECT_EQ(store_.add_term("en", "Gone", std::nullopt, std::nullopt, 6), id);
}

TEST_F(Dictionary, TermsAreTakenAsGiven) {
  // Unlike learn_correction(), add_term() neither trims nor refuses blank text, so "" and " spaced
  // " become two separate entries.
  const auto empty = store_.add_term("en", "", std::nullopt, std::nullopt, 1);
  const auto spaced = store_.add_term("en", " spaced ", std::nullopt, "", 1);
  EXPECT_NE(empty, spaced);
  EXPECT_TRUE(store_.has_term("en", " spaced "));
  EXPECT_FALSE(store_.has_term("en", "spaced"));
  // An empty replaces text gives no pairs, just like one that was left out.
  EXPECT_TRUE(list_replacements(store_, "en").empty());
}

}  // namespace
}  // namespace quendrile::storage
