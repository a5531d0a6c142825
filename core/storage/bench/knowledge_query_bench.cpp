// Knowledge query at scale: 10,000 classified notes in the device scope, filtered by one tag and
// one custom-field predicate, paged 50 at a time through every result (1,250 notes, 25 pages).
// Beside it, the same statements through bare SQLite calls on the same database file, in the
// same run, so the store's own cost reads as a ratio.
//
// What the baseline does, and why: the store's statement leaves custom predicates out of the
// SQL, and with a custom predicate the total cannot be counted in SQL either. So for every page
// the store runs the counting statement over all rows the SQL keeps (5,000 tagged notes),
// reading each payload and testing the predicate, then the page statement from the cursor until
// 51 matches. A caller holding only sqlite3 needs exactly that work to get the same page
// contents and the same total: the baseline runs the identical statement texts (built by
// `knowledge_sql::scoped_sql`), reads each payload with the same classification reader and
// tests the same predicate, and reads the tags of the notes it keeps. It prepares each
// statement once and rebinds, as a hand-written caller would. What the store does beyond that
// (preparing per call, reading every row's tags, re-checking the tag list and the other lists
// in C++, the row-access layer) is the overhead the ratio measures. Before timing, both sides
// page through once and must answer the same items and totals.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/knowledge/checks.h"
#include "core/knowledge/knowledge.h"
#include "core/storage/bench/bench_file.h"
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
namespace knowledge_sql = quendrile::storage::knowledge_sql;

constexpr int kNotes = 10'000;
constexpr std::uint64_t kPage = 50;
constexpr std::uint64_t kResults = 1'250;  // tagged (one in two) and at stage "won" (one in four)
constexpr const char* kTag = "client";
constexpr const char* kStages[] = {"won", "lost", "open", "hold"};

// The database file, filled once through the store, and the filter the benchmarks run.
class Library {
 public:
  static const Library& get() {
    static const Library library;
    return library;
  }
  std::string path() const { return file_.path(); }
  const KnowledgeFilter& filter() const { return filter_; }

 private:
  Library() {
    Store store = Store::open(path());
    // Filling only: the measured reads do not depend on how durable the writes were.
    store.connection().execute_batch("PRAGMA synchronous = OFF");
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

    for (int i = 0; i < kNotes; ++i) {
      quendrile::note::Note note;
      note.id = "note-" + std::to_string(100'000 + i);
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
    filter_.tags = {kTag};
    filter_.custom.push_back(CustomPredicate{stage_id, "eq", quendrile::json::Tree("won")});
  }

  quendrile::storage::bench::BenchFile file_;
  KnowledgeFilter filter_;
};

// The store's statements through bare sqlite3 calls, with the predicate tested on each row.
class RawQuery {
 public:
  RawQuery(const std::string& path, const KnowledgeFilter& filter)
      : filter_(filter),
        counting_(knowledge_sql::scoped_sql(std::nullopt, filter, std::nullopt, false)),
        first_(knowledge_sql::scoped_sql(std::nullopt, filter, std::nullopt, true)),
        next_(knowledge_sql::scoped_sql(std::nullopt, filter, KnowledgeCursor{0, "x"}, true)) {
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

  QueryResult page(const std::optional<KnowledgeCursor>& cursor) {
    QueryResult result;
    while (sqlite3_step(counting_stmt_) == SQLITE_ROW) {
      if (holds(read_payload(counting_stmt_))) ++result.total;
    }
    sqlite3_reset(counting_stmt_);

    sqlite3_stmt* stmt = first_stmt_;
    if (cursor) {
      // The cursor's event time and id are the statement's last two values.
      stmt = next_stmt_;
      const int at = static_cast<int>(next_.values.size()) - 1;
      sqlite3_bind_int64(stmt, at, cursor->event_at_ms);
      sqlite3_bind_text(stmt, at + 1, cursor->id.data(), static_cast<int>(cursor->id.size()),
                        SQLITE_TRANSIENT);
    }
    while (result.items.size() <= kPage && sqlite3_step(stmt) == SQLITE_ROW) {
      Classification classification = read_payload(stmt);
      if (!holds(classification)) continue;
      classification.tags = quendrile::knowledge::tags_from_json(text(stmt, 7));
      KnowledgeItem item;
      item.id = text(stmt, 0);
      if (sqlite3_column_type(stmt, 1) != SQLITE_NULL) item.title = text(stmt, 1);
      item.origin = text(stmt, 2);
      item.preview = text(stmt, 3);
      item.sync_state = text(stmt, 4);
      if (sqlite3_column_type(stmt, 5) != SQLITE_NULL) item.sync_owner = text(stmt, 5);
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
  static std::string text(sqlite3_stmt* stmt, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return std::string(bytes == nullptr ? "" : bytes,
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
  }

  // Every note here is classified, so a missing payload would be a fault of the fixture.
  static Classification read_payload(sqlite3_stmt* stmt) {
    if (sqlite3_column_type(stmt, 8) == SQLITE_NULL) std::abort();
    return quendrile::knowledge::classification_from_json(text(stmt, 8));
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

// Pages from the first page to the last; every page must carry the full total.
template <typename Page>
std::vector<QueryResult> page_through(Page&& page) {
  std::vector<QueryResult> pages;
  std::optional<KnowledgeCursor> cursor;
  do {
    pages.push_back(page(cursor));
    if (pages.back().total != kResults) std::abort();
    cursor = pages.back().next_cursor;
  } while (cursor);
  if (pages.size() != kResults / kPage) std::abort();
  return pages;
}

std::vector<QueryResult> store_pages(Store& store) {
  const KnowledgeFilter& filter = Library::get().filter();
  return page_through([&](const std::optional<KnowledgeCursor>& cursor) {
    return store.knowledge_query(Scope::device(), filter, kPage, cursor);
  });
}

std::vector<QueryResult> raw_pages(RawQuery& raw) {
  return page_through(
      [&](const std::optional<KnowledgeCursor>& cursor) { return raw.page(cursor); });
}

// Both sides must answer the same pages before either is timed.
void check_same_answers() {
  static const bool same = [] {
    Store store = Store::open(Library::get().path());
    RawQuery raw(Library::get().path(), Library::get().filter());
    return store_pages(store) == raw_pages(raw);
  }();
  if (!same) std::abort();
}

void BM_KnowledgePageThroughAll_Store(benchmark::State& state) {
  check_same_answers();
  Store store = Store::open(Library::get().path());
  for (auto _ : state) {
    std::vector<QueryResult> pages = store_pages(store);
    benchmark::DoNotOptimize(pages.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kResults));
}

void BM_KnowledgePageThroughAll_SqliteBaseline(benchmark::State& state) {
  check_same_answers();
  RawQuery raw(Library::get().path(), Library::get().filter());
  for (auto _ : state) {
    std::vector<QueryResult> pages = raw_pages(raw);
    benchmark::DoNotOptimize(pages.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kResults));
}

BENCHMARK(BM_KnowledgePageThroughAll_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnowledgePageThroughAll_SqliteBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
