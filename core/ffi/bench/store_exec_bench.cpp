// The cost of the store request function against the store method it runs: history_add (a
// write), dict_list of 10 terms (a read) and note_get, each measured through
// quendrile_store_exec and as the direct Store calls, on a database file of the same kind, in
// the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/ffi/quendrile.h"
#include "core/note/dictation_ids.h"
#include "core/note/note.h"
#include "core/storage/bench/bench_file.h"
#include "core/storage/store.h"

namespace {

using quendrile::storage::Store;
using quendrile::storage::bench::BenchFile;

constexpr const char* kHistoryAdd =
    R"({"op":"history_add","text":"Send the quarterly report before Friday.",)"
    R"("raw":"um send the quarterly report before friday","lang":"en","mode":"dictation",)"
    R"("now":1700000000})";

// One handle on a fresh database file, closed with the benchmark.
class ExecStore {
 public:
  ExecStore() : handle_(quendrile_store_open(file_.path().c_str())) {
    if (handle_ == nullptr) std::abort();
  }
  ExecStore(const ExecStore&) = delete;
  ExecStore& operator=(const ExecStore&) = delete;
  ~ExecStore() { quendrile_store_close(handle_); }

  // Runs a request; false (with the failure text in the state) when it failed.
  bool run(const char* request, benchmark::State& state) {
    char* answer = quendrile_store_exec(handle_, request);
    if (answer == nullptr) {
      state.SkipWithError(quendrile_last_error());
      return false;
    }
    benchmark::DoNotOptimize(answer);
    quendrile_string_free(answer);
    return true;
  }

 private:
  BenchFile file_;
  QuendrileStore* handle_;
};

// A fresh store on its own file.
struct DirectStore {
  BenchFile file;
  Store store = Store::open(file.path());
};

// The calls history_add makes, without the request around them.
void history_add_direct(Store& store) {
  const std::string device_id = store.ensure_device_id();
  const std::int64_t id =
      store.add_history_with_raw("Send the quarterly report before Friday.",
                                 std::string_view("um send the quarterly report before friday"),
                                 "en", "dictation", 1700000000);
  quendrile::note::Note note;
  note.id = quendrile::note::dictation_note_id(device_id, id);
  note.origin = quendrile::note::Origin::Dictation;
  note.created_at = note.updated_at = 1700000000;
  note.text = "Send the quarterly report before Friday.";
  note.transcript.push_back({0, 0, std::nullopt, note.text, std::nullopt, "en"});
  note.fields.emplace("mode", quendrile::json::Tree("dictation"));
  store.save_local_note(note);
}

void BM_HistoryAdd_Direct(benchmark::State& state) {
  DirectStore direct;
  for (auto _ : state) history_add_direct(direct.store);
}
BENCHMARK(BM_HistoryAdd_Direct);

void BM_HistoryAdd_Exec(benchmark::State& state) {
  ExecStore exec;
  for (auto _ : state) {
    if (!exec.run(kHistoryAdd, state)) break;
  }
}
BENCHMARK(BM_HistoryAdd_Exec);

void add_ten_terms(Store& store) {
  for (int i = 0; i < 10; ++i) {
    store.add_term("en", "Term" + std::to_string(i), std::nullopt,
                   std::string_view("heard form\nanother form"), 1);
  }
}

void BM_DictList_Direct(benchmark::State& state) {
  DirectStore direct;
  add_ten_terms(direct.store);
  for (auto _ : state) benchmark::DoNotOptimize(direct.store.list_terms("en"));
}
BENCHMARK(BM_DictList_Direct);

void BM_DictList_Exec(benchmark::State& state) {
  ExecStore exec;
  for (int i = 0; i < 10; ++i) {
    const std::string add = R"({"op":"dict_add","lang":"en","term":"Term)" + std::to_string(i) +
                            R"(","replaces":"heard form\nanother form","now":1})";
    if (!exec.run(add.c_str(), state)) return;
  }
  for (auto _ : state) {
    if (!exec.run(R"({"op":"dict_list","lang":"en"})", state)) break;
  }
}
BENCHMARK(BM_DictList_Exec);

// The dictation note that history_add wrote, read back.
void BM_NoteGet_Direct(benchmark::State& state) {
  DirectStore direct;
  history_add_direct(direct.store);
  const std::string id = quendrile::note::dictation_note_id(direct.store.ensure_device_id(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(direct.store.get_note(id));
}
BENCHMARK(BM_NoteGet_Direct);

void BM_NoteGet_Exec(benchmark::State& state) {
  ExecStore exec;
  if (!exec.run(R"({"op":"device_id_claim","candidate":"dev-0123456789abcdef01234567"})", state) ||
      !exec.run(kHistoryAdd, state)) {
    return;
  }
  for (auto _ : state) {
    if (!exec.run(R"({"op":"note_get","id":"dictation-dev-0123456789abcdef01234567-1"})", state)) {
      break;
    }
  }
}
BENCHMARK(BM_NoteGet_Exec);

}  // namespace
