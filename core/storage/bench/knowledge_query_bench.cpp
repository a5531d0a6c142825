// Knowledge query at scale: 10,000 and 100,000 classified notes in the device scope, one in two
// tagged "client" and one in four of those at stage "won", listed 50 at a time newest event
// first. Two filters: the tag with a custom-field predicate on the stage (one note in eight
// matches), and the tag alone (one in two). Beside each, the same statements through bare
// SQLite calls on the same database file, in the same run, so the store's own cost reads as a
// ratio.
//
// What is compared:
// - The first page of a filter: the store counts the total and reads the page. A write between
//   iterations (untimed) makes every first page count afresh, as a new filter or changed notes
//   do. Baseline: the plain count plus the page. With the custom predicate neither can count in
//   SQL: the store's statement leaves custom predicates out, so both read every note the SQL
//   keeps, parse its classification and test the predicate.
// - Later pages (pages 2 to 11, from the cursor of the page before): the store answers the
//   total it counted for this filter while nothing changed, so a page costs one page statement.
//   Baseline: that page statement alone.
// - Every page of the predicate filter at 10,000 notes, the whole way through: the store beside
//   a caller that counts once and then reads each page.
// The baseline runs the identical statement texts (built by `knowledge_sql::scoped_sql`), reads
// each payload with the same classification reader and tests the same predicate, prepares each
// statement once and rebinds, as a hand-written caller would. What the store does beyond that
// (preparing per call, the read transaction and the database stamp, reading every row's tags,
// re-checking the lists in C++, the row-access layer) is the overhead the ratio measures.
// Before timing, both sides page through once and must answer the same items and totals.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/knowledge/checks.h"
#include "core/knowledge/knowledge.h"
#include "core/storage/bench/bench_file.h"
#include "core/storage/bench/raw_rows.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_sql.h"
#include "core/storage/store.h"

namespace {

using quendrile::knowledge::Classification;
using quendrile::knowledge::ClassificationPatch;
using quendrile::knowledge::CustomPredicate;
using quendrile::knowledge::FieldDefinition;
using quendrile::knowledge::FieldKind;
using quendrile::knowledge::KnowledgeCursor;
using quendrile::knowledge::KnowledgeFilter;
using quendrile::knowledge::Scope;
using quendrile::storage::KnowledgeItem;
using quendrile::storage::QueryResult;
using quendrile::storage::Store;
using quendrile::storage::bench::raw_text;
namespace knowledge_sql = quendrile::storage::knowledge_sql;

constexpr std::uint64_t kPage = 50;
constexpr int kLaterPages = 10;  // pages 2 to 11
constexpr const char* kTag = "client";
constexpr const char* kStages[] = {"won", "lost", "open", "hold"};

// Which filter a benchmark runs.
enum FilterKind : int { kTagAndPredicate = 0, kTagOnly = 1 };

// A database file of `notes` classified notes, filled once through the store, and the filters.
class Library {
 public:
  static const Library& get(int notes) {
    static std::map<int, std::unique_ptr<Library>> libraries;
    std::unique_ptr<Library>& library = libraries[notes];
    if (!library) library.reset(new Library(notes));
    return *library;
  }
  std::string path() const { return file_.path(); }
  const KnowledgeFilter& filter(int kind) const {
    return kind == kTagAndPredicate ? predicate_ : tag_only_;
  }
  // The notes each filter matches.
  std::uint64_t matching(int kind) const {
    return kind == kTagAndPredicate ? notes_ / 8 : notes_ / 2;
  }

 private:
  explicit Library(int notes) : notes_(static_cast<std::uint64_t>(notes)) {
    Store store = Store::open(path());
    // Filling only: the measured reads do not depend on how durable the writes were.
    store.connection().execute_batch("PRAGMA synchronous = OFF");
    quendrile::storage::sqlite::Transaction fill(store.connection());
    const Scope device = Scope::device();

    FieldDefinition stage;
    stage.name = "Stage";
    stage.kind = FieldKind::SingleSelect;
    for (const char* option : kStages) stage.options.push_back({option, option, false});
    const std::string stage_id = store.knowledge_field_upsert(device, stage, 0).record.id;
    FieldDefinition score;
    score.name = "Score";
    score.kind = FieldKind::Number;
    const std::string score_id = store.knowledge_field_upsert(device, score, 0).record.id;
    FieldDefinition summary;
    summary.name = "Next step";
    summary.kind = FieldKind::Text;
    const std::string summary_id = store.knowledge_field_upsert(device, summary, 0).record.id;

    for (int i = 0; i < notes; ++i) {
      quendrile::note::Note note;
      note.id = "note-" + std::to_string(1'000'000 + i);
      note.origin = quendrile::note::Origin::Quicknote;
      note.created_at = 1'700'000'000 + i;
      note.updated_at = note.created_at;
      note.text = "Call " + std::to_string(i) +
                  ": went through the renewal terms, agreed on the pilot scope and the dates for "
                  "the next review with the team.";
      note.tags = {i % 2 == 0 ? kTag : "internal"};
      if (i % 3 == 0) note.tags.push_back("weekly");
      store.save_note_with_local_only(note, true, std::nullopt);

      ClassificationPatch patch;
      // Event times repeat in pairs, so paging also crosses ties broken by id.
      patch.event_at_ms = 1'700'000'000'000 + static_cast<std::int64_t>(i / 2) * 60'000;
      patch.timezone = "Europe/Berlin";
      patch.utc_offset_minutes = 60;
      patch.custom_values[stage_id] = kStages[(i / 2) % 4];
      patch.custom_values[score_id] = i % 100;
      patch.custom_values[summary_id] = "Send the revised proposal " + std::to_string(i);
      if (!store.knowledge_patch(device, note.id, patch, 0, note.created_at).applied) {
        throw std::runtime_error("classification not stored");
      }
    }
    fill.commit();
    tag_only_.tags = {kTag};
    predicate_ = tag_only_;
    predicate_.custom.push_back(CustomPredicate{stage_id, "eq", quendrile::json::Tree("won")});
  }

  quendrile::storage::bench::BenchFile file_;
  std::uint64_t notes_;
  KnowledgeFilter tag_only_;
  KnowledgeFilter predicate_;
};

// The store's statements through bare sqlite3 calls, with the predicate tested on each row.
class RawQuery {
 public:
  RawQuery(const std::string& path, const KnowledgeFilter& filter)
      : filter_(filter),
        counting_(knowledge_sql::scoped_sql(std::nullopt, filter, std::nullopt, false)),
        first_(knowledge_sql::scoped_sql(std::nullopt, filter, std::nullopt, true)),
        next_(knowledge_sql::scoped_sql(std::nullopt, filter, KnowledgeCursor{0, "x"}, true)) {
    // Without custom predicates SQLite counts and limits the rows itself.
    if (filter_.custom.empty()) {
      counting_.sql = "SELECT COUNT(*) FROM (" + counting_.sql + ")";
      first_.sql += " LIMIT " + first_.add(static_cast<std::int64_t>(kPage + 1));
      next_.sql += " LIMIT " + next_.add(static_cast<std::int64_t>(kPage + 1));
    }
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_prepare_v2(db_, counting_.sql.c_str(), -1, &counting_stmt_, nullptr);
    sqlite3_prepare_v2(db_, first_.sql.c_str(), -1, &first_stmt_, nullptr);
    sqlite3_prepare_v2(db_, next_.sql.c_str(), -1, &next_stmt_, nullptr);
    if (counting_stmt_ == nullptr || first_stmt_ == nullptr || next_stmt_ == nullptr) {
      std::abort();
    }
    bind_all(counting_stmt_, counting_);
    bind_all(first_stmt_, first_);
    bind_all(next_stmt_, next_);
  }
  ~RawQuery() {
    sqlite3_finalize(counting_stmt_);
    sqlite3_finalize(first_stmt_);
    sqlite3_finalize(next_stmt_);
    sqlite3_close_v2(db_);
  }

  std::uint64_t count() {
    std::uint64_t total = 0;
    if (filter_.custom.empty()) {
      if (sqlite3_step(counting_stmt_) != SQLITE_ROW) std::abort();
      total = static_cast<std::uint64_t>(sqlite3_column_int64(counting_stmt_, 0));
    } else {
      while (sqlite3_step(counting_stmt_) == SQLITE_ROW) {
        if (holds(read_payload(counting_stmt_))) ++total;
      }
    }
    sqlite3_reset(counting_stmt_);
    return total;
  }

  // The page after `cursor` (the first page without one); its total is left at 0.
  QueryResult page(const std::optional<KnowledgeCursor>& cursor) {
    QueryResult result;
    sqlite3_stmt* stmt = first_stmt_;
    if (cursor) {
      // The cursor's event time and id come right before the limit, when there is one.
      stmt = next_stmt_;
      const int at = static_cast<int>(next_.values.size()) - (filter_.custom.empty() ? 2 : 1);
      sqlite3_bind_int64(stmt, at, cursor->event_at_ms);
      sqlite3_bind_text(stmt, at + 1, cursor->id.data(), static_cast<int>(cursor->id.size()),
                        SQLITE_TRANSIENT);
    }
    while (result.items.size() <= kPage && sqlite3_step(stmt) == SQLITE_ROW) {
      Classification classification = read_payload(stmt);
      if (!holds(classification)) continue;
      classification.tags = quendrile::knowledge::tags_from_json(raw_text(stmt, 7));
      KnowledgeItem item;
      item.id = raw_text(stmt, 0);
      if (sqlite3_column_type(stmt, 1) != SQLITE_NULL) item.title = raw_text(stmt, 1);
      item.origin = raw_text(stmt, 2);
      item.preview = raw_text(stmt, 3);
      item.sync_state = raw_text(stmt, 4);
      if (sqlite3_column_type(stmt, 5) != SQLITE_NULL) item.sync_owner = raw_text(stmt, 5);
      item.event_at_ms = sqlite3_column_int64(stmt, 10);
      item.classification_revision = classification.revision;
      item.classification = std::move(classification);
      result.items.push_back(std::move(item));
    }
    sqlite3_reset(stmt);
    if (result.items.size() > kPage) {
      result.items.pop_back();
      result.next_cursor = KnowledgeCursor{result.items.back().event_at_ms, result.items.back().id};
    }
    return result;
  }

 private:
  // Every note here is classified, so a missing payload would be a fault of the fixture.
  static Classification read_payload(sqlite3_stmt* stmt) {
    if (sqlite3_column_type(stmt, 8) == SQLITE_NULL) std::abort();
    return quendrile::knowledge::classification_from_json(raw_text(stmt, 8));
  }

  bool holds(const Classification& classification) const {
    for (const CustomPredicate& predicate : filter_.custom) {
      if (!quendrile::knowledge::predicate_holds(predicate, classification.custom_values)) {
        return false;
      }
    }
    return true;
  }

  static void bind_all(sqlite3_stmt* stmt, const knowledge_sql::ScopedSql& statement) {
    int index = 1;
    for (const auto& value : statement.values) {
      if (const auto* number = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(stmt, index, *number);
      } else if (const auto* string = std::get_if<std::string>(&value)) {
        sqlite3_bind_text(stmt, index, string->data(), static_cast<int>(string->size()),
                          SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(stmt, index);
      }
      ++index;
    }
  }

  KnowledgeFilter filter_;
  knowledge_sql::ScopedSql counting_;
  knowledge_sql::ScopedSql first_;
  knowledge_sql::ScopedSql next_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* counting_stmt_ = nullptr;
  sqlite3_stmt* first_stmt_ = nullptr;
  sqlite3_stmt* next_stmt_ = nullptr;
};

// Runs of one benchmark: its library, filter and the two sides on it.
struct Setup {
  const Library& library;
  int kind;
  const KnowledgeFilter& filter() const { return library.filter(kind); }

  explicit Setup(const benchmark::State& state)
      : library(Library::get(static_cast<int>(state.range(0)))),
        kind(static_cast<int>(state.range(1))) {
    check_same_answers();
  }

  // Both sides must answer the same first pages and later pages before either is timed: the
  // baseline counting on every page, the store on the first page only.
  void check_same_answers() const {
    static std::map<std::pair<std::string, int>, bool> checked;
    bool& done = checked[{library.path(), kind}];
    if (done) return;
    Store store = Store::open(library.path());
    RawQuery raw(library.path(), filter());
    std::optional<KnowledgeCursor> cursor;
    for (int i = 0; i <= kLaterPages; ++i) {
      const QueryResult ours = store.knowledge_query(Scope::device(), filter(), kPage, cursor);
      QueryResult theirs = raw.page(cursor);
      theirs.total = raw.count();
      if (!(ours == theirs) || ours.total != library.matching(kind) || !ours.next_cursor) {
        std::abort();
      }
      cursor = ours.next_cursor;
    }
    done = true;
  }
};

// An untimed write: any total the store kept is stale, so its next first page counts afresh.
void make_totals_stale(benchmark::State& state, Store& store, std::int64_t& writes) {
  state.PauseTiming();
  store.set_setting("bench.touch", std::to_string(++writes));
  state.ResumeTiming();
}

void BM_KnowledgeFirstPage_Store(benchmark::State& state) {
  const Setup setup(state);
  Store store = Store::open(setup.library.path());
  std::int64_t writes = 0;
  for (auto _ : state) {
    make_totals_stale(state, store, writes);
    QueryResult page = store.knowledge_query(Scope::device(), setup.filter(), kPage, std::nullopt);
    if (page.items.size() != kPage) std::abort();
    benchmark::DoNotOptimize(page.items.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPage));
}

void BM_KnowledgeFirstPage_CountPlusPage_SqliteBaseline(benchmark::State& state) {
  const Setup setup(state);
  RawQuery raw(setup.library.path(), setup.filter());
  for (auto _ : state) {
    QueryResult page = raw.page(std::nullopt);
    page.total = raw.count();
    if (page.items.size() != kPage) std::abort();
    benchmark::DoNotOptimize(page.items.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPage));
}

// The cursor after the first page.
KnowledgeCursor second_page_cursor(const Setup& setup) {
  RawQuery raw(setup.library.path(), setup.filter());
  return *raw.page(std::nullopt).next_cursor;
}

// Pages 2 to 11 from `second`; answers the last one.
template <typename Page>
QueryResult later_pages(const KnowledgeCursor& second, Page&& page) {
  std::optional<KnowledgeCursor> cursor = second;
  QueryResult last;
  for (int i = 0; i < kLaterPages; ++i) {
    last = page(cursor);
    if (last.items.size() != kPage) std::abort();
    cursor = last.next_cursor;
  }
  return last;
}

void BM_KnowledgeLaterPages_Store(benchmark::State& state) {
  const Setup setup(state);
  const KnowledgeCursor second = second_page_cursor(setup);
  Store store = Store::open(setup.library.path());
  // The first page, as a board shows it before paging on.
  store.knowledge_query(Scope::device(), setup.filter(), kPage, std::nullopt);
  for (auto _ : state) {
    QueryResult last = later_pages(second, [&](const std::optional<KnowledgeCursor>& cursor) {
      return store.knowledge_query(Scope::device(), setup.filter(), kPage, cursor);
    });
    if (last.total != setup.library.matching(setup.kind)) std::abort();
    benchmark::DoNotOptimize(last.items.data());
  }
  state.SetItemsProcessed(state.iterations() * kLaterPages * static_cast<std::int64_t>(kPage));
}

void BM_KnowledgeLaterPages_SqliteBaseline(benchmark::State& state) {
  const Setup setup(state);
  const KnowledgeCursor second = second_page_cursor(setup);
  RawQuery raw(setup.library.path(), setup.filter());
  for (auto _ : state) {
    QueryResult last = later_pages(
        second, [&](const std::optional<KnowledgeCursor>& cursor) { return raw.page(cursor); });
    benchmark::DoNotOptimize(last.items.data());
  }
  state.SetItemsProcessed(state.iterations() * kLaterPages * static_cast<std::int64_t>(kPage));
}

// Every page of the filter, the first one counting.
template <typename Page>
std::size_t page_through(std::uint64_t matching, Page&& page) {
  std::optional<KnowledgeCursor> cursor;
  std::size_t pages = 0;
  do {
    QueryResult result = page(cursor);
    if (result.total != matching) std::abort();
    cursor = result.next_cursor;
    ++pages;
  } while (cursor);
  if (pages != matching / kPage) std::abort();
  return pages;
}

void BM_KnowledgePageThroughAll_Store(benchmark::State& state) {
  const Setup setup(state);
  Store store = Store::open(setup.library.path());
  std::int64_t writes = 0;
  for (auto _ : state) {
    make_totals_stale(state, store, writes);
    const std::size_t pages = page_through(
        setup.library.matching(setup.kind), [&](const std::optional<KnowledgeCursor>& cursor) {
          return store.knowledge_query(Scope::device(), setup.filter(), kPage, cursor);
        });
    benchmark::DoNotOptimize(pages);
  }
}

void BM_KnowledgePageThroughAll_SqliteBaseline(benchmark::State& state) {
  const Setup setup(state);
  RawQuery raw(setup.library.path(), setup.filter());
  for (auto _ : state) {
    std::uint64_t total = 0;
    const std::size_t pages = page_through(setup.library.matching(setup.kind),
                                           [&](const std::optional<KnowledgeCursor>& cursor) {
                                             if (!cursor) total = raw.count();
                                             QueryResult result = raw.page(cursor);
                                             result.total = total;
                                             return result;
                                           });
    benchmark::DoNotOptimize(pages);
  }
}

// Arguments: notes, filter.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int notes : {10'000, 100'000}) {
    for (int kind : {kTagAndPredicate, kTagOnly}) b->Args({notes, kind});
  }
}

BENCHMARK(BM_KnowledgeFirstPage_Store)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnowledgeFirstPage_CountPlusPage_SqliteBaseline)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnowledgeLaterPages_Store)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnowledgeLaterPages_SqliteBaseline)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnowledgePageThroughAll_Store)
    ->Args({10'000, kTagAndPredicate})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnowledgePageThroughAll_SqliteBaseline)
    ->Args({10'000, kTagAndPredicate})
    ->Unit(benchmark::kMillisecond);

}  // namespace
