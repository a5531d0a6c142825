// Dictation history at scale: 100,000 rows inserted one dictation at a time, then the newest 50
// listed. Each store figure has a baseline of bare SQLite calls on the same schema, measured in
// the same run, so the store's own cost reads as a ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/bench/bench_file.h"
#include "core/storage/schema.h"
#include "core/storage/store.h"

namespace {

using quendrile::storage::HistoryEntry;
using quendrile::storage::Store;

constexpr int kRows = 100'000;
constexpr int kNewest = 50;

struct Dictation {
  std::string text;
  // Without a value the raw column is stored as NULL, which is not the same as an empty text.
  std::optional<std::string> raw;
};

// Half the rows carry a raw text that differs from the inserted one, as cleaned dictations do.
const std::vector<Dictation>& dictations() {
  // Built on the first call and kept until the program ends. Both insert paths read these same
  // rows, and the raw one hands SQLite pointers into them, so the vector must not change
  // afterwards.
  static const std::vector<Dictation> rows = [] {
    std::vector<Dictation> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      std::string text =
          "Send the quarterly report to the team before Friday, item " + std::to_string(i) + ".";
      std::optional<std::string> raw;
      if (i % 2 == 0)
        raw = " um send the quarterly report to the team before friday item " + std::to_string(i) +
              " ";
      out.push_back({std::move(text), std::move(raw)});
    }
    return out;
  }();
  return rows;
}

using quendrile::storage::bench::BenchFile;

// The file is used only for the on-disk case. The caller must destroy the store before the file,
// whose destructor deletes the folder.
std::unique_ptr<Store> open_store(bool on_disk, const BenchFile& file) {
  return std::make_unique<Store>(on_disk ? Store::open(file.path()) : Store::open_in_memory());
}

// The baseline connection: the same schema and pragmas, used through the bare C API.
struct RawDb {
  sqlite3* db = nullptr;
  explicit RawDb(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = 1; PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000;",
                 nullptr, nullptr, nullptr);
    // Scripts run in ascending order from 1, since a later migration builds on the tables left by
    // the earlier ones.
    for (std::int64_t v = 1; v <= quendrile::storage::kSchemaVersion; ++v) {
      std::string script(quendrile::storage::migration_script(v));
      sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
    }
  }
  ~RawDb() { sqlite3_close_v2(db); }
};

// Prepares the statement once and rebinds it for each row. No transaction is opened here, so
// SQLite commits every row on its own.
void raw_insert_all(sqlite3* db) {
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(
      db, "INSERT INTO history (text, raw, lang, mode, created_at) VALUES (?1, ?2, ?3, ?4, ?5)", -1,
      &insert, nullptr);
  std::int64_t created_at = 1'700'000'000;
  for (const Dictation& d : dictations()) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, which holds because
    // the rows outlive the statement.
    sqlite3_bind_text(insert, 1, d.text.data(), static_cast<int>(d.text.size()), SQLITE_STATIC);
    if (d.raw) {
      sqlite3_bind_text(insert, 2, d.raw->data(), static_cast<int>(d.raw->size()), SQLITE_STATIC);
    } else {
      // Bindings survive sqlite3_reset, so without this an odd row would store the raw text of the
      // row before it.
      sqlite3_bind_null(insert, 2);
    }
    sqlite3_bind_text(insert, 3, "en", 2, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "exact_clean", 11, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, created_at++);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
    // A statement that has been stepped must be reset before it accepts new bindings for the next
    // row.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

void store_insert_all(Store& store) {
  // Same start and step as in raw_insert_all, so both sides store identical times.
  std::int64_t created_at = 1'700'000'000;
  for (const Dictation& d : dictations()) {
    std::optional<std::string_view> raw;
    if (d.raw) raw = *d.raw;
    benchmark::DoNotOptimize(
        store.add_history_with_raw(d.text, raw, "en", "exact_clean", created_at++));
  }
}

// Arg 0: in-memory database; arg 1: a WAL database file on disk.
void BM_InsertHistory_Store(benchmark::State& state) {
  const bool on_disk = state.range(0) == 1;
  // Builds the rows before the loop, or the first timed pass would include that work.
  dictations();
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration gets a new, empty database, so no pass inserts into a table already filled
    // by the one before. Creating and removing it happens while the clock is paused.
    auto file = std::make_unique<BenchFile>();
    auto store = open_store(on_disk, *file);
    state.ResumeTiming();
    store_insert_all(*store);
    state.PauseTiming();
    // The store closes its database first; only then may the folder be removed.
    store.reset();
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertHistory_SqliteBaseline(benchmark::State& state) {
  const bool on_disk = state.range(0) == 1;
  dictations();
  for (auto _ : state) {
    state.PauseTiming();
    auto file = std::make_unique<BenchFile>();
    auto raw = std::make_unique<RawDb>(on_disk ? file->path() : ":memory:");
    state.ResumeTiming();
    raw_insert_all(raw->db);
    state.PauseTiming();
    raw.reset();
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ListNewest50_Store(benchmark::State& state) {
  // Declared before the store, so it is destroyed after it and the folder outlives the connection.
  // Filling happens once, ahead of the timed loop.
  BenchFile file;
  auto store = open_store(state.range(0) == 1, file);
  store_insert_all(*store);
  for (auto _ : state) {
    std::vector<HistoryEntry> newest = store->list_history(kNewest);
    if (newest.size() != kNewest) std::abort();
    benchmark::DoNotOptimize(newest.data());
  }
  state.SetItemsProcessed(state.iterations() * kNewest);
}

void BM_ListNewest50_SqliteBaseline(benchmark::State& state) {
  BenchFile file;
  RawDb raw(state.range(0) == 1 ? file.path() : ":memory:");
  raw_insert_all(raw.db);
  sqlite3_stmt* list = nullptr;
  // Row i is stored with time 1,700,000,000 + i, so the 50 rows wanted are i = 99,999 down to
  // 99,950.
  sqlite3_prepare_v2(raw.db,
                     "SELECT id, text, raw, lang, mode, created_at FROM history "
                     "ORDER BY created_at DESC, id DESC LIMIT ?1",
                     -1, &list, nullptr);
  // Copies the bytes, because SQLite's pointer is good only until the next step or reset. Call it
  // just for columns that are not NULL.
  auto text = [&](int column) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(list, column)),
                       static_cast<std::size_t>(sqlite3_column_bytes(list, column)));
  };
  for (auto _ : state) {
    // Builds the same entries that the store returns, so both figures include the cost of copying
    // the texts out.
    std::vector<HistoryEntry> newest;
    sqlite3_bind_int64(list, 1, kNewest);
    while (sqlite3_step(list) == SQLITE_ROW) {
      HistoryEntry entry;
      entry.id = sqlite3_column_int64(list, 0);
      entry.text = text(1);
      if (sqlite3_column_type(list, 2) != SQLITE_NULL) entry.raw = text(2);
      entry.lang = text(3);
      entry.mode = text(4);
      entry.created_at = sqlite3_column_int64(list, 5);
      newest.push_back(std::move(entry));
    }
    // Readies the statement for the next iteration's bind and ends its read.
    sqlite3_reset(list);
    if (newest.size() != kNewest) std::abort();
    benchmark::DoNotOptimize(newest.data());
  }
  // Finalized before the connection closes at the end of the function; sqlite3_close_v2 would
  // otherwise keep it open until the statement was gone.
  sqlite3_finalize(list);
  state.SetItemsProcessed(state.iterations() * kNewest);
}

// In memory: the store's own cost. On disk every dictation is its own committed transaction
// (one WAL sync each), as the application writes them; one pass is long enough there.
BENCHMARK(BM_InsertHistory_Store)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertHistory_SqliteBaseline)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertHistory_Store)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InsertHistory_SqliteBaseline)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
// No fixed iteration count here: the library chooses one, and may call the function several times
// to find it, each call filling a database again outside the timing.
BENCHMARK(BM_ListNewest50_Store)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListNewest50_SqliteBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
