// Note list at scale: 10,000 and 100,000 notes listed newest first 100 at a time, the first page
// and 20 pages on with the keyset cursor, as the library and the history screens page. Beside
// each, the same statements through bare SQLite calls on the same database file (which holds
// the list index the store creates on open), in the same run, so the store's own cost reads as
// a ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/bench/bench_file.h"
#include "core/storage/bench/raw_rows.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/store.h"

namespace {

using quendrile::storage::NoteCursor;
using quendrile::storage::NoteFilter;
using quendrile::storage::NoteSummary;
using quendrile::storage::Store;

constexpr int kPage = 100;
constexpr int kPages = 20;

// A database file of `notes` notes, filled once through the store; creation times repeat in
// pairs so that pages also cross ties broken by id.
class Library {
 public:
  static const Library& get(int notes) {
    static std::map<int, std::unique_ptr<Library>> libraries;
    std::unique_ptr<Library>& library = libraries[notes];
    if (!library) library.reset(new Library(notes));
    return *library;
  }
  std::string path() const { return file_.path(); }

 private:
  explicit Library(int notes) {
    Store store = Store::open(path());
    // Filling only: the measured reads do not depend on how durable the writes were.
    store.connection().execute_batch("PRAGMA synchronous = OFF");
    quendrile::storage::sqlite::Transaction fill(store.connection());
    for (int i = 0; i < notes; ++i) {
      quendrile::note::Note note = quendrile::storage::bench::numbered_quicknote(i);
      if (i % 5 == 0) note.title = "Supplier call " + std::to_string(i);
      store.save_note(note);
    }
    fill.commit();
  }

  quendrile::storage::bench::BenchFile file_;
};

// The statements the store builds for a list without and with a cursor.
constexpr const char* kFirstPageSql =
    "SELECT id, origin, title, substr(text, 1, 200), created_at, updated_at, sync_state, "
    "sync_owner FROM notes WHERE deleted_at IS NULL ORDER BY created_at DESC, id DESC LIMIT ?1";
constexpr const char* kNextPageSql =
    "SELECT id, origin, title, substr(text, 1, 200), created_at, updated_at, sync_state, "
    "sync_owner FROM notes WHERE deleted_at IS NULL AND (created_at < ?1 OR (created_at = ?1 "
    "AND id < ?2)) ORDER BY created_at DESC, id DESC LIMIT ?3";

class RawList : public quendrile::storage::bench::RawNotePages {
 public:
  explicit RawList(const std::string& path)
      : RawNotePages(path, kFirstPageSql, kNextPageSql, std::nullopt, kPage) {}
};

// Reads `pages` full pages from the newest note on; answers the last page.
template <typename Page>
std::vector<NoteSummary> page_through(int pages, Page&& page) {
  std::optional<NoteCursor> before;
  std::vector<NoteSummary> rows;
  for (int i = 0; i < pages; ++i) {
    rows = page(before);
    if (rows.size() != kPage) std::abort();
    before = NoteCursor{rows.back().created_at, rows.back().id};
  }
  return rows;
}

// Both sides must answer the same pages before either is timed.
void check_same_answers(const std::string& path) {
  Store store = Store::open(path);
  RawList raw(path);
  std::optional<NoteCursor> before;
  for (int i = 0; i < kPages; ++i) {
    NoteFilter filter;
    filter.before = before;
    std::vector<NoteSummary> ours = store.list_notes_filtered(kPage, filter);
    if (ours != raw.page(before) || ours.size() != kPage) std::abort();
    before = NoteCursor{ours.back().created_at, ours.back().id};
  }
}

void BM_NoteListFirstPage_Store(benchmark::State& state) {
  const std::string path = Library::get(static_cast<int>(state.range(0))).path();
  check_same_answers(path);
  Store store = Store::open(path);
  for (auto _ : state) {
    std::vector<NoteSummary> rows = store.list_notes_filtered(kPage, NoteFilter{});
    if (rows.size() != kPage) std::abort();
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_NoteListFirstPage_SqliteBaseline(benchmark::State& state) {
  const std::string path = Library::get(static_cast<int>(state.range(0))).path();
  check_same_answers(path);
  RawList raw(path);
  for (auto _ : state) {
    std::vector<NoteSummary> rows = raw.page(std::nullopt);
    if (rows.size() != kPage) std::abort();
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_NoteList20Pages_Store(benchmark::State& state) {
  const std::string path = Library::get(static_cast<int>(state.range(0))).path();
  Store store = Store::open(path);
  for (auto _ : state) {
    std::vector<NoteSummary> last = page_through(kPages, [&](const std::optional<NoteCursor>& b) {
      NoteFilter filter;
      filter.before = b;
      return store.list_notes_filtered(kPage, filter);
    });
    benchmark::DoNotOptimize(last.data());
  }
  state.SetItemsProcessed(state.iterations() * kPage * kPages);
}

void BM_NoteList20Pages_SqliteBaseline(benchmark::State& state) {
  const std::string path = Library::get(static_cast<int>(state.range(0))).path();
  RawList raw(path);
  for (auto _ : state) {
    std::vector<NoteSummary> last =
        page_through(kPages, [&](const std::optional<NoteCursor>& b) { return raw.page(b); });
    benchmark::DoNotOptimize(last.data());
  }
  state.SetItemsProcessed(state.iterations() * kPage * kPages);
}

BENCHMARK(BM_NoteListFirstPage_Store)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteListFirstPage_SqliteBaseline)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteList20Pages_Store)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteList20Pages_SqliteBaseline)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
