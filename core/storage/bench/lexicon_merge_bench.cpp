// Lexicon merge at scale: an account's copy of 5,000 terms and 1,000 snippets merged into an
// empty device (first sync) and into a device that already holds it (every later sync). Each
// store figure has a baseline of bare SQLite calls doing the same reads and writes in one
// transaction, measured in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/schema.h"
#include "core/storage/store.h"

namespace {

using quendrile::storage::LexiconSnapshot;
using quendrile::storage::Store;

// With kSnippets this gives 6,000 items per merge, the count the throughput figures and the checks
// on the merge result rest on.
constexpr int kTerms = 5'000;
constexpr int kSnippets = 1'000;

// Built on the first call and kept for the life of the process, so references and string pointers
// into it stay valid. bind_text relies on that.
const LexiconSnapshot& remote_copy() {
  static const LexiconSnapshot copy = [] {
    LexiconSnapshot out;
    for (int i = 0; i < kTerms; ++i) {
      // Every tenth term is a deletion record without reading or replacement, 500 of the 5,000.
      // Since every third term has lang "*", i = 30 gives a deleted "Term30" under "*", with
      // updated_at 1'700'000'030.
      const bool removed = i % 10 == 0;
      out.terms.push_back(
          {.lang = i % 3 == 0 ? "*" : "en",
           .term = "Term" + std::to_string(i),
           .reading = removed ? std::nullopt : std::optional<std::string>("tr"),
           .replaces =
               removed ? std::nullopt : std::optional<std::string>("term " + std::to_string(i)),
           .updated_at = 1'700'000'000 + i,
           .deleted = removed});
    }
    for (int i = 0; i < kSnippets; ++i) {
      out.snippets.push_back({.lang = "en",
                              .trigger = "snippet number " + std::to_string(i),
                              .body = "Kind regards,\nAnna Example, item " + std::to_string(i),
                              .updated_at = 1'700'000'000 + i,
                              .deleted = false});
    }
    return out;
  }();
  return copy;
}

// The baseline connection: the same schema, used through the bare C API.
struct RawDb {
  sqlite3* db = nullptr;
  // Builds the schema by running the migration scripts in ascending order from 1 up to and
  // including kSchemaVersion. Results are not checked here; a table that is absent shows up in
  // prepare, which aborts.
  RawDb() {
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    for (std::int64_t v = 1; v <= quendrile::storage::kSchemaVersion; ++v) {
      // sqlite3_exec reads up to a terminating zero, which c_str() on this string guarantees.
      std::string script(quendrile::storage::migration_script(v));
      sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
    }
  }
  ~RawDb() { sqlite3_close_v2(db); }
  // The caller owns the returned statement and must finalize it. SQL that does not compile ends
  // the run, so no figure comes from a null statement.
  sqlite3_stmt* prepare(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
  }
};

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must stay alive and
// unchanged until the statement has been stepped. Pass strings held by remote_copy(), not
// temporaries.
void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The null is bound explicitly because bindings survive sqlite3_reset: without it, deleted
// "Term10" would be inserted with the reading and replacement of "Term9".
void bind_optional(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
  if (text) {
    bind_text(statement, index, *text);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

// Per item a lookup by key and, when `write`, an insert; then a scan of every key.
void raw_merge(const RawDb& raw, bool write) {
  // One transaction spans all lookups, inserts and scans. Without it each insert would commit on
  // its own and the baseline would measure 6,000 commits.
  sqlite3_exec(raw.db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
  sqlite3_stmt* find_term = raw.prepare(
      "SELECT reading, replaces, updated_at, deleted_at IS NOT NULL FROM personal_dictionary "
      "WHERE lang = ?1 AND term = ?2");
  // ?5 is used twice, so created_at and updated_at get the same time from one binding.
  sqlite3_stmt* add_term = raw.prepare(
      "INSERT INTO personal_dictionary (lang, term, reading, replaces, created_at, updated_at, "
      "deleted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6)");
  for (const auto& term : remote_copy().terms) {
    bind_text(find_term, 1, term.lang);
    bind_text(find_term, 2, term.term);
    // A row and no row are both accepted, since which one comes depends on whether the tables are
    // filled.
    benchmark::DoNotOptimize(sqlite3_step(find_term));
    // A statement that has returned a row must be reset before it takes new bindings for the next
    // term.
    sqlite3_reset(find_term);
    if (!write) continue;
    bind_text(add_term, 1, term.lang);
    bind_text(add_term, 2, term.term);
    bind_optional(add_term, 3, term.reading);
    bind_optional(add_term, 4, term.replaces);
    sqlite3_bind_int64(add_term, 5, term.updated_at);
    // The deletion time is the term's updated_at. Both branches bind, or a live term would inherit
    // the deletion time of the term before it.
    if (term.deleted) {
      sqlite3_bind_int64(add_term, 6, term.updated_at);
    } else {
      sqlite3_bind_null(add_term, 6);
    }
    if (sqlite3_step(add_term) != SQLITE_DONE) std::abort();
    sqlite3_reset(add_term);
  }
  sqlite3_stmt* find_snippet = raw.prepare(
      "SELECT body, updated_at, deleted_at IS NOT NULL FROM snippets "
      "WHERE lang = ?1 AND \"trigger\" = ?2");
  // No deletion time is bound because remote_copy() marks no snippet as deleted.
  sqlite3_stmt* add_snippet = raw.prepare(
      "INSERT INTO snippets (lang, \"trigger\", body, created_at, updated_at, deleted_at) "
      "VALUES (?1, ?2, ?3, ?4, ?4, NULL)");
  for (const auto& snippet : remote_copy().snippets) {
    bind_text(find_snippet, 1, snippet.lang);
    bind_text(find_snippet, 2, snippet.trigger);
    benchmark::DoNotOptimize(sqlite3_step(find_snippet));
    sqlite3_reset(find_snippet);
    if (!write) continue;
    bind_text(add_snippet, 1, snippet.lang);
    bind_text(add_snippet, 2, snippet.trigger);
    bind_text(add_snippet, 3, snippet.body);
    sqlite3_bind_int64(add_snippet, 4, snippet.updated_at);
    if (sqlite3_step(add_snippet) != SQLITE_DONE) std::abort();
    sqlite3_reset(add_snippet);
  }
  // Runs in both modes. After a writing pass it already sees the new rows, as they were inserted
  // on the same connection.
  for (const char* sql :
       {"SELECT lang, term FROM personal_dictionary", "SELECT lang, \"trigger\" FROM snippets"}) {
    sqlite3_stmt* keys = raw.prepare(sql);
    while (sqlite3_step(keys) == SQLITE_ROW) {
      // Columns count from 0, so this fetches the term or trigger text, not the lang.
      benchmark::DoNotOptimize(sqlite3_column_text(keys, 1));
    }
    sqlite3_finalize(keys);
  }
  for (sqlite3_stmt* statement : {find_term, add_term, find_snippet, add_snippet}) {
    sqlite3_finalize(statement);
  }
  sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_MergeIntoEmpty_Store(benchmark::State& state) {
  // Builds the data before the loop; otherwise the first timed merge would include making 6,000
  // items.
  remote_copy();
  for (auto _ : state) {
    state.PauseTiming();
    // Held by pointer so that it can be destroyed while the timer is paused. A plain local would
    // be torn down at the end of the loop body, with the timer running.
    auto store = std::make_unique<Store>(Store::open_in_memory());
    state.ResumeTiming();
    const auto result = store->lexicon_merge(remote_copy());
    // The expected count is all 5,000 terms, so the 500 deletion records must count as taken even
    // though the store is empty.
    if (result.terms_taken != kTerms || result.snippets_taken != kSnippets) std::abort();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (kTerms + kSnippets));
}

void BM_MergeIntoEmpty_SqliteBaseline(benchmark::State& state) {
  remote_copy();
  for (auto _ : state) {
    state.PauseTiming();
    auto raw = std::make_unique<RawDb>();
    state.ResumeTiming();
    raw_merge(*raw, true);
    state.PauseTiming();
    raw.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (kTerms + kSnippets));
}

void BM_MergeUnchanged_Store(benchmark::State& state) {
  Store store = Store::open_in_memory();
  // The untimed first merge fills the store, so each timed one meets data it already holds.
  store.lexicon_merge(remote_copy());
  for (auto _ : state) {
    const auto result = store.lexicon_merge(remote_copy());
    // Stops the run if a repeated merge takes a term or asks for a push, as the figure would then
    // no longer describe an unchanged lexicon.
    if (result.terms_taken != 0 || result.push_needed) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * (kTerms + kSnippets));
}

void BM_MergeUnchanged_SqliteBaseline(benchmark::State& state) {
  RawDb raw;
  // Fills the tables once outside the timing; the loop then passes false, so the rows stay the
  // same for every iteration.
  raw_merge(raw, true);
  for (auto _ : state) raw_merge(raw, false);
  state.SetItemsProcessed(state.iterations() * (kTerms + kSnippets));
}

BENCHMARK(BM_MergeIntoEmpty_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeIntoEmpty_SqliteBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeUnchanged_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeUnchanged_SqliteBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
