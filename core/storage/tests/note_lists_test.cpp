// Note lists and search: order, keyset paging, filters, literal wildcards, case folding and
// the preview.
#include <gtest/gtest.h>

#include "core/storage/testing/store_rows.h"
#include "core/storage/tests/note_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::list_notes;
using testing::search_notes;
using testing::text_note;

// Keeps the order of the summaries, so comparisons with its result check the sorting too.
std::vector<std::string> ids_of(const std::vector<NoteSummary>& summaries) {
  std::vector<std::string> ids;
  for (const NoteSummary& s : summaries) ids.push_back(s.id);
  return ids;
}

using Ids = std::vector<std::string>;

// A missing list of origins means no filter on origin, while an empty list matches nothing. The
// two must stay apart, which is why origins is an optional and not a plain vector.
NoteFilter only(std::optional<Ids> origins, std::optional<std::string> account = std::nullopt) {
  NoteFilter filter;
  filter.origins = std::move(origins);
  filter.account = std::move(account);
  return filter;
}

TEST(NoteLists, NewestFirstWithLimitAndDeletedLeftOut) {
  Store store = Store::open_in_memory();
  store.save_note(text_note("a", "one", 10));
  store.save_note(text_note("b", "two", 30));
  store.save_note(text_note("c", "three", 20));
  // The deleted note is the newest one, so if it slipped through it would head the list at either
  // limit.
  store.save_note(text_note("d", "four", 40));
  store.delete_note("d", 50);

  EXPECT_EQ(ids_of(list_notes(store, 10)), (Ids{"b", "c", "a"}));
  EXPECT_EQ(ids_of(list_notes(store, 2)), (Ids{"b", "c"}));
  // A limit of 0 gives no rows; it does not stand for "no limit".
  EXPECT_TRUE(list_notes(store, 0).empty());
  EXPECT_TRUE(search_notes(store, "four", 10).empty());

  note::Note titled = text_note("t", "body", 60);
  titled.title = "Title";
  titled.updated_at = 61;
  store.save_owned_note(titled, "acct", true);
  // Comparing the whole summary also checks that body text ends up in the preview and that the
  // creation time 60 is not mixed up with the update time 61.
  EXPECT_EQ(list_notes(store, 1)[0],
            (NoteSummary{"t", "quicknote", "Title", "body", 60, 61, "local_only", "acct"}));
}

TEST(NoteLists, KeysetPagingOverEqualCreationTimes) {
  Store store = Store::open_in_memory();
  // Four notes share the time 100 and are saved out of order, so neither time nor insertion order
  // can sort them. The id decides, descending: n-d before n-c, n-b and n-a.
  for (const char* id : {"n-a", "n-c", "n-b", "n-d"}) store.save_note(text_note(id, "x", 100));
  store.save_note(text_note("n-old", "x", 50));
  store.save_note(text_note("n-new", "x", 200));

  EXPECT_EQ(ids_of(list_notes(store, 10)), (Ids{"n-new", "n-d", "n-c", "n-b", "n-a", "n-old"}));

  NoteFilter filter;
  Ids paged;
  // Pages of two come out as n-new and n-d, n-c and n-b, n-a and n-old, then an empty one that
  // ends the loop. The first page ends in the middle of the equal times: a cursor holding the time
  // alone would either skip the other three notes at 100 or return n-d again.
  for (;;) {
    std::vector<NoteSummary> page = store.list_notes_filtered(2, filter);
    if (page.empty()) break;
    for (const auto& s : page) paged.push_back(s.id);
    filter.before = NoteCursor{page.back().created_at, page.back().id};
  }
  EXPECT_EQ(paged, (Ids{"n-new", "n-d", "n-c", "n-b", "n-a", "n-old"}));

  filter.before = NoteCursor{100, "n-d"};
  EXPECT_EQ(ids_of(store.list_notes_filtered(1, filter)), (Ids{"n-c"}));
  // A cursor is a position and need not name a stored note. Everything here is newer than 10, so
  // nothing comes after it.
  filter.before = NoteCursor{10, "zzz"};
  EXPECT_TRUE(store.list_notes_filtered(10, filter).empty());
}

TEST(NoteLists, OriginAndAccountFilters) {
  Store store = Store::open_in_memory();
  store.set_vault_consent("acct-a", true);
  store.set_vault_consent("acct-b", true);
  store.save_note(text_note("plain", "x", 1));
  note::Note dictation = text_note("dict", "x", 2);
  dictation.origin = note::Origin::Dictation;
  store.save_owned_note(dictation, "acct-a", false);
  store.save_owned_note(text_note("b-note", "x", 3), "acct-b", false);
  // Named only by its recording account: unowned for the list.
  note::Note recording = testing::meeting_note("rec-1");
  recording.created_at = 4;
  recording.meta.extra["recording_account"] = "acct-a";
  store.save_local_note(recording);

  struct Case {
    const char* label;
    NoteFilter filter;
    Ids ids;
  };
  // The unknown origin holds a quote and OR 1=1. Pasted into the SQL text it would end the literal
  // and let all four notes through; as a value it matches none. With both filters set a note must
  // meet both: acct-a owns a dictation but no quicknote.
  const Case cases[] = {
      {"no filter", {}, {"rec-1", "b-note", "dict", "plain"}},
      {"one origin", only(Ids{"dictation"}), {"dict"}},
      {"two origins", only(Ids{"meeting", "quicknote"}), {"rec-1", "b-note", "plain"}},
      {"no origin at all", only(Ids{}), {}},
      {"unknown origin", only(Ids{"x' OR 1=1 --"}), {}},
      {"account", only(std::nullopt, "acct-a"), {"dict"}},
      {"other account", only(std::nullopt, "acct-b"), {"b-note"}},
      {"account and origin", only(Ids{"quicknote"}, "acct-a"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ids_of(store.list_notes_filtered(10, c.filter)), c.ids);
    // Search text made of spaces trims to nothing and then acts as a plain list, so each case must
    // give the same ids through both calls.
    EXPECT_EQ(ids_of(store.search_notes_filtered("  ", 10, c.filter)), c.ids);
  }
}

TEST(NoteSearch, WildcardsMatchOnlyThemselves) {
  Store store = Store::open_in_memory();
  // Most notes have a near miss beside them: "50 done" would be found by "50%" if the percent sign
  // were a wildcard, and "file-name" by "e_n" if the underscore were.
  const std::pair<const char*, const char*> notes[] = {
      {"percent", "50% done"},     {"fifty", "50 done"},         {"under", "file_name"},
      {"under-miss", "file-name"}, {"slash", "C:\\temp"},        {"slash-miss", "C:/temp"},
      {"double-slash", "a\\\\b"},  {"mixed", "100%_\\ literal"},
  };
  std::int64_t created = 1;
  // Rising creation times make later entries of the table come first in the results, which is why
  // mixed leads wherever it matches.
  for (const auto& [id, text] : notes) store.save_note(text_note(id, text, created++));

  struct Case {
    const char* q;
    Ids ids;
  };
  // The literals are C++ escaped, so the case with four backslashes searches for two. It finds
  // a\\b but not the mixed note, which has a single one. An escape character that was not itself
  // escaped would confuse these two cases.
  const Case cases[] = {
      {"50%", {"percent"}},
      {"%", {"mixed", "percent"}},
      {"_", {"mixed", "under"}},
      {"e_n", {"under"}},
      {"\\", {"mixed", "double-slash", "slash"}},
      {"\\\\", {"double-slash"}},
      {":\\t", {"slash"}},
      {"%_\\", {"mixed"}},
      {"   \t",
       {"mixed", "double-slash", "slash-miss", "slash", "under-miss", "under", "fifty", "percent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    EXPECT_EQ(ids_of(search_notes(store, c.q, 50)), c.ids);
  }
}

TEST(NoteSearch, CaseFoldingAndTitles) {
  Store store = Store::open_in_memory();
  const struct {
    const char* id;
    std::optional<std::string> title;
    const char* text;
  } notes[] = {
      {"ascii-lower", std::nullopt, "meeting notes"}, {"ascii-title", "QUARTERLY Plan", ""},
      {"small-umlaut", std::nullopt, "äpfel"},        {"capital-umlaut", "Äpfel", "x"},
      {"null-title", std::nullopt, "budget review"},
  };
  std::int64_t created = 1;
  for (const auto& n : notes) {
    note::Note note = text_note(n.id, n.text, created++);
    note.title = n.title;
    // A note without text, transcript and audio is refused on saving, so the note that has just a
    // title needs an audio chunk.
    if (note.text.empty()) note.audio = {testing::chunk("c")};
    store.save_note(note);
  }

  struct Case {
    const char* q;
    Ids ids;
  };
  // A search for "Ä" becomes "ä" and finds "äpfel". The stored title "Äpfel" keeps its capital, as
  // the stored side is folded for ASCII letters alone, so capital-umlaut appears in no result. The
  // null-title note shows that a missing title does not hide a match in the text.
  const Case cases[] = {
      {"MEETING", {"ascii-lower"}},
      {"Notes", {"ascii-lower"}},
      {"quarterly plan", {"ascii-title"}},
      {"  plan\n", {"ascii-title"}},
      {"Ä", {"small-umlaut"}},  // only the search text is lower-cased beyond ASCII
      {"ä", {"small-umlaut"}},
      {"ÄPFEL", {"small-umlaut"}},
      {"budget", {"null-title"}},
      {"nothing like it", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    EXPECT_EQ(ids_of(search_notes(store, c.q, 50)), c.ids);
  }
}

TEST(NoteSearch, PagesThroughResultsWithFilters) {
  Store store = Store::open_in_memory();
  store.set_vault_consent("acct", true);
  for (int i = 0; i < 9; ++i) {
    const std::string id = "n" + std::to_string(i);
    // The word is in n0, n3 and n6; even numbers belong to acct. Halving i gives neighbours the
    // same time, 100 for n0 and n1, so the cursor also passes through ties.
    note::Note n = text_note(id, i % 3 == 0 ? "has the word" : "other", 100 + i / 2);
    if (i % 2 == 0) {
      store.save_owned_note(n, "acct", false);
    } else {
      store.save_note(n);
    }
  }
  NoteFilter filter;
  Ids found;
  for (;;) {
    // The limit must count matches, not rows looked at. The newest note, n8, has no match, so
    // cutting to one row before searching would return an empty first page and end the loop at
    // once.
    auto page = store.search_notes_filtered("WORD", 1, filter);
    if (page.empty()) break;
    found.push_back(page[0].id);
    filter.before = NoteCursor{page[0].created_at, page[0].id};
  }
  EXPECT_EQ(found, (Ids{"n6", "n3", "n0"}));

  filter = only(std::nullopt, "acct");
  EXPECT_EQ(ids_of(store.search_notes_filtered("word", 10, filter)), (Ids{"n6", "n0"}));
}

TEST(NoteSearch, PreviewCountsCharacters) {
  Store store = Store::open_in_memory();
  std::string korean;
  for (int i = 0; i < 300; ++i) korean += (i % 2 == 0) ? "가" : "나";
  store.save_note(text_note("ko", korean, 2));
  store.save_note(text_note("short", "짧은 글", 1));

  const auto summaries = list_notes(store, 10);
  ASSERT_EQ(summaries.size(), 2u);
  // Each of these letters takes three bytes in UTF-8, so 200 characters are 600 bytes. A cut at
  // 200 bytes would end inside the 67th letter.
  EXPECT_EQ(summaries[0].preview, korean.substr(0, 200 * 3));
  EXPECT_EQ(summaries[1].preview, "짧은 글");
}

TEST(NoteSearch, TheSearchTextIsAtMost512Bytes) {
  Store store = Store::open_in_memory();
  // A search text of exactly the limit is still accepted; the failing ones below are a single byte
  // longer.
  const std::string longest(Store::kMaxSearchBytes, 'x');
  store.save_note(text_note("long", "before " + longest + " after", 1));
  EXPECT_EQ(ids_of(search_notes(store, longest, 10)), (Ids{"long"}));
  // 171 three-byte letters are 513 bytes; white space counts before it is trimmed.
  std::string korean;
  for (int i = 0; i < 171; ++i) korean += "가";
  // The last entry would be 512 bytes after trimming, yet it is refused: the length is taken from
  // the text as passed in.
  for (const std::string& over : {longest + "x", korean, longest + " "}) {
    try {
      store.search_notes_filtered(over, 10, NoteFilter{});
      ADD_FAILURE() << over.size() << " bytes were searched";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.message(), "search text over 512 bytes");
    }
  }
}

}  // namespace
}  // namespace quendrile::storage
