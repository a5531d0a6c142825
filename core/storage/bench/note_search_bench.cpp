// Note search at scale: 100,000 notes, a word found in one note of ten, searched newest first
// 50 at a time: the first page, and paging on through 1,000 results with the keyset cursor.
// Beside each, the same statement through bare SQLite calls on the same database file, in the
// same run, so the store's own cost reads as a ratio. Then the longest search text taken (512
// bytes) over the 100,000 notes and over one note of 1 MB built so that every place in it
// nearly matches, beside the same bare statement and beside the LIKE form of the search.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/bench/bench_file.h"
#include "core/storage/bench/raw_rows.h"
#include "core/storage/store.h"

namespace {

using quendrile::storage::NoteCursor;
using quendrile::storage::NoteFilter;
using quendrile::storage::NoteSummary;
using quendrile::storage::Store;

constexpr int kNotes = 100'000;
constexpr int kPage = 50;
constexpr int kResults = 1'000;
constexpr const char* kWord = "Kiwi";
constexpr const char* kNeedle = "kiwi";

// The database file, filled once through the store: every tenth note mentions the word, in its
// text or (every twentieth) only in its title; creation times repeat in pairs.
class Library {
 public:
  static const Library& get() {
    static const Library library;
    return library;
  }
  std::string path() const { return file_.path(); }

 private:
  Library() {
    Store store = Store::open(path());
    // Filling only: the measured reads do not depend on how durable the writes were.
    store.connection().execute_batch("PRAGMA synchronous = OFF");
    for (int i = 0; i < kNotes; ++i) {
      quendrile::note::Note note = quendrile::storage::bench::numbered_quicknote(i);
      if (i % 20 == 0) {
        note.title = "Order " + std::string(kWord) + " crates";
      } else if (i % 10 == 0) {
        note.text += " Remember the kiwi samples.";
      }
      store.save_note(note);
    }
  }

  quendrile::storage::bench::BenchFile file_;
};

// The statements the store builds for a search without and with a cursor.
constexpr const char* kFirstPageSql =
    "SELECT id, origin, title, substr(text, 1, 200), created_at, updated_at, sync_state, "
    "sync_owner FROM notes WHERE deleted_at IS NULL AND (instr(lower(text), ?1) > 0 OR "
    "instr(lower(COALESCE(title, '')), ?1) > 0) ORDER BY created_at DESC, id DESC LIMIT ?2";
constexpr const char* kNextPageSql =
    "SELECT id, origin, title, substr(text, 1, 200), created_at, updated_at, sync_state, "
    "sync_owner FROM notes WHERE deleted_at IS NULL AND (instr(lower(text), ?1) > 0 OR "
    "instr(lower(COALESCE(title, '')), ?1) > 0) AND (created_at < ?2 OR (created_at = ?2 AND "
    "id < ?3)) ORDER BY created_at DESC, id DESC LIMIT ?4";
// The same first page as a LIKE pattern over the lower-cased text ("%" + text + "%").
constexpr const char* kLikeFirstPageSql =
    "SELECT id, origin, title, substr(text, 1, 200), created_at, updated_at, sync_state, "
    "sync_owner FROM notes WHERE deleted_at IS NULL AND (lower(text) LIKE ?1 ESCAPE '\\' OR "
    "lower(COALESCE(title, '')) LIKE ?1 ESCAPE '\\') ORDER BY created_at DESC, id DESC LIMIT ?2";

class RawSearch : public quendrile::storage::bench::RawNotePages {
 public:
  explicit RawSearch(const std::string& path, std::string needle = kNeedle,
                     const char* first_sql = kFirstPageSql)
      : RawNotePages(path, first_sql, kNextPageSql, std::move(needle), kPage) {}
};

// Pages until `kResults` summaries are held; answers how many were read.
template <typename Page>
std::size_t page_through(Page&& page) {
  std::optional<NoteCursor> before;
  std::size_t held = 0;
  while (held < kResults) {
    std::vector<NoteSummary> rows = page(before);
    if (rows.size() != kPage) std::abort();
    held += rows.size();
    before = NoteCursor{rows.back().created_at, rows.back().id};
    benchmark::DoNotOptimize(rows.data());
  }
  return held;
}

void BM_SearchFirstPage_Store(benchmark::State& state) {
  Store store = Store::open(Library::get().path());
  for (auto _ : state) {
    std::vector<NoteSummary> rows = store.search_notes_filtered(kWord, kPage, NoteFilter{});
    if (rows.size() != kPage) std::abort();
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_SearchFirstPage_SqliteBaseline(benchmark::State& state) {
  RawSearch raw(Library::get().path());
  for (auto _ : state) {
    std::vector<NoteSummary> rows = raw.page(std::nullopt);
    if (rows.size() != kPage) std::abort();
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_SearchPageThrough1000_Store(benchmark::State& state) {
  Store store = Store::open(Library::get().path());
  for (auto _ : state) {
    const std::size_t held = page_through([&](const std::optional<NoteCursor>& before) {
      NoteFilter filter;
      filter.before = before;
      return store.search_notes_filtered(kWord, kPage, filter);
    });
    benchmark::DoNotOptimize(held);
  }
  state.SetItemsProcessed(state.iterations() * kResults);
}

void BM_SearchPageThrough1000_SqliteBaseline(benchmark::State& state) {
  RawSearch raw(Library::get().path());
  for (auto _ : state) {
    const std::size_t held =
        page_through([&](const std::optional<NoteCursor>& before) { return raw.page(before); });
    benchmark::DoNotOptimize(held);
  }
  state.SetItemsProcessed(state.iterations() * kResults);
}

// --- The longest search text ---

// 511 letters "a" then "b": found nowhere, and in the 1 MB note of letters "a" it nearly
// matches at every place.
const std::string& longest_search() {
  static const std::string text =
      std::string(quendrile::storage::Store::kMaxSearchBytes - 1, 'a') + "b";
  return text;
}

// One note of 1 MB of letters "a", the worst text for the longest search.
class LargeNote {
 public:
  static const LargeNote& get() {
    static const LargeNote note;
    return note;
  }
  std::string path() const { return file_.path(); }

 private:
  LargeNote() {
    Store store = Store::open(path());
    quendrile::note::Note note;
    note.id = "quicknote-1";
    note.origin = quendrile::note::Origin::Quicknote;
    note.created_at = 1'700'000'000;
    note.updated_at = note.created_at;
    note.text = std::string(1'000'000, 'a');
    store.save_note(note);
  }

  quendrile::storage::bench::BenchFile file_;
};

void search_store(benchmark::State& state, const std::string& path) {
  Store store = Store::open(path);
  for (auto _ : state) {
    std::vector<NoteSummary> rows =
        store.search_notes_filtered(longest_search(), kPage, NoteFilter{});
    if (!rows.empty()) std::abort();
    benchmark::DoNotOptimize(rows.data());
  }
}

void search_raw(benchmark::State& state, const std::string& path, const std::string& needle,
                const char* sql) {
  RawSearch raw(path, needle, sql);
  for (auto _ : state) {
    std::vector<NoteSummary> rows = raw.page(std::nullopt);
    if (!rows.empty()) std::abort();
    benchmark::DoNotOptimize(rows.data());
  }
}

void BM_Longest100kNotes_Store(benchmark::State& state) {
  search_store(state, Library::get().path());
}
void BM_Longest100kNotes_SqliteBaseline(benchmark::State& state) {
  search_raw(state, Library::get().path(), longest_search(), kFirstPageSql);
}
void BM_Longest100kNotes_SqliteLike(benchmark::State& state) {
  search_raw(state, Library::get().path(), "%" + longest_search() + "%", kLikeFirstPageSql);
}
void BM_Longest1MbNote_Store(benchmark::State& state) {
  search_store(state, LargeNote::get().path());
}
void BM_Longest1MbNote_SqliteBaseline(benchmark::State& state) {
  search_raw(state, LargeNote::get().path(), longest_search(), kFirstPageSql);
}
void BM_Longest1MbNote_SqliteLike(benchmark::State& state) {
  search_raw(state, LargeNote::get().path(), "%" + longest_search() + "%", kLikeFirstPageSql);
}

BENCHMARK(BM_SearchFirstPage_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstPage_SqliteBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPageThrough1000_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPageThrough1000_SqliteBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Longest100kNotes_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Longest100kNotes_SqliteBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Longest100kNotes_SqliteLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Longest1MbNote_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Longest1MbNote_SqliteBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Longest1MbNote_SqliteLike)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
