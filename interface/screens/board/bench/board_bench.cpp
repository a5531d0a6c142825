// The notes board over 100,000 notes in the device scope (one in ten classified with a
// department, a person and tags, five in conflict), written through the core's store, opened
// through the store facade and its worker under the application state, with the board
// offscreen. Each figure has its baseline in the same run:
// - the first page: `refresh` with its catalogues until applied and the board painted, against
//   the same four store requests (query, entities, fields, views) sent together through the
//   facade (goal: at most 1.25x);
// - Load more with 1,000 rows loaded, against the plain query with that cursor (goal: at most
//   1.25x), and the same step with 50 rows loaded (goal: within 1.2x of it);
// - a hundred dictation states with 1,000 rows on the board, against the same state without
//   the board (goal: at most 1.1x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "core/knowledge/classification.h"
#include "core/knowledge/entity.h"
#include "core/knowledge/knowledge.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/store.h"
#include "interface/native/store_facade.h"
#include "interface/screens/board/board_view.h"
#include "interface/state/app_state.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/local_marks.h"
#include "interface/state/tests/event_loop.h"
#include "interface/state/tests/scripted_native.h"

namespace {

using namespace quendrile;
using channel::Value;
using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

constexpr int kNotes = 100'000;
constexpr std::int64_t kNow = 1'772'704'800;

[[maybe_unused]] const bool kWidgets = [] {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "board_bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}();

// The notes, through the core's store.
void fill(const std::string& path) {
  storage::Store store = storage::Store::open(path);
  // Filling only: the measured reads do not depend on how durable the writes were.
  store.connection().execute_batch("PRAGMA synchronous = OFF");
  storage::sqlite::Transaction writing(store.connection());
  const knowledge::Scope device = knowledge::Scope::device();
  std::vector<std::string> departments;
  for (const char* name : {"Sales", "Research", "Support"}) {
    knowledge::Entity entity;
    entity.kind = knowledge::EntityKind::Department;
    entity.name = name;
    departments.push_back(store.knowledge_entity_upsert(device, entity, 0).record.id);
  }
  knowledge::Entity person;
  person.kind = knowledge::EntityKind::Person;
  person.name = "Mina Park";
  const std::string personId = store.knowledge_entity_upsert(device, person, 0).record.id;
  for (int i = 0; i < kNotes; ++i) {
    note::Note made;
    made.id = "note-" + std::to_string(1'000'000 + i);
    made.origin = note::Origin::Quicknote;
    made.created_at = kNow - kNotes + i;
    made.updated_at = made.created_at;
    made.title = i % 4 == 0 ? std::optional<std::string>("Weekly review " + std::to_string(i))
                            : std::nullopt;
    made.text =
        "Went through the renewal terms, agreed on the pilot scope and the dates for "
        "the next review with the team, item " +
        std::to_string(i) + ".";
    store.save_note_with_local_only(made, true, std::nullopt);
    if (i % 10 == 0) {
      knowledge::ClassificationPatch patch;
      patch.event_at_ms = made.created_at * 1000;
      patch.timezone = "UTC";
      patch.utc_offset_minutes = 0;
      patch.department_ids = {departments[static_cast<std::size_t>(i / 10) % 3]};
      patch.people = {knowledge::PersonRef{personId, "internal", std::nullopt, std::nullopt}};
      patch.tags = std::vector<std::string>{"client", "renewal", "q" + std::to_string(i % 4)};
      patch.expected_tags = std::vector<std::string>{};
      store.knowledge_patch(device, made.id, patch, 0, made.created_at * 1000);
    }
  }
  writing.commit();
  for (int i = 0; i < 5; ++i) {
    store.mark_note_conflict("note-" + std::to_string(1'000'000 + kNotes - 1 - i * 7),
                             R"({"text":"their copy"})", 2);
  }
}

// One filled database for the whole run.
const std::string& filledPath() {
  static QTemporaryDir folder;
  static const std::string path = [] {
    const std::string made = folder.filePath(QStringLiteral("quendrile.db")).toStdString();
    fill(made);
    return made;
  }();
  return path;
}

struct World {
  explicit World(bool withBoard) {
    ui::state::testing::ensureEventLoop();
    auto opened = run(native::NativeQuendrileApi::open(filledPath(), std::nullopt));
    facade = std::move(*opened.value);
    state = std::make_unique<ui::state::AppState>(*facade, channel, "en", marks, clock);
    run(state->load());
    if (withBoard) {
      board = std::make_unique<screens::board::BoardView>(*state);
      board->resize(980, 720);
      board->show();
    }
    run(knowledge().refresh());
    settle();
  }
  ~World() {
    board.reset();
    state->dispose();
    state.reset();
    run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
  }

  ui::state::KnowledgeController& knowledge() { return state->knowledge(); }

  // Loads pages until `rows` rows are loaded.
  void loadRows(std::size_t rows) {
    if (knowledge().items().size() > rows) run(knowledge().refresh({.catalogs = false}));
    while (knowledge().items().size() < rows)
      run(knowledge().refresh({.catalogs = false, .more = true}));
    settle();
  }

  void paint() {
    if (board) board->repaint();
  }

  native::StoreRequest request(const std::string& op, Value::Map arguments = {}) {
    Value::Map map{{"op", "knowledge_" + op},
                   {"scope", ui::state::KnowledgeScope::device().toJson()}};
    for (auto& [key, value] : arguments) map.insert_or_assign(key, value);
    return native::StoreRequest::fromMap(map);
  }

  QTemporaryDir folder;
  std::shared_ptr<ui::state::testing::CallLog> log =
      std::make_shared<ui::state::testing::CallLog>();
  std::shared_ptr<channel::Messenger> messenger = channel::Messenger::make();
  ui::state::testing::ScriptedNative native{messenger, log};
  ui::state::FileLocalMarks marks{folder.filePath(QStringLiteral("marks.json"))};
  dispatch::FakeClock clock{dispatch::Duration::zero(),
                            dispatch::WallTime(std::chrono::seconds(kNow))};
  native::DictationChannel channel{messenger->interface(), "https://relay.example"};
  std::unique_ptr<native::NativeQuendrileApi> facade;
  std::unique_ptr<ui::state::AppState> state;
  std::unique_ptr<screens::board::BoardView> board;
};

void BM_FirstPageOnTheBoard(benchmark::State& bench) {
  World world(true);
  for (auto _ : bench) {
    run(world.knowledge().refresh());
    world.paint();
  }
  if (world.board->model().rowCount() != 50) bench.SkipWithError("first page not shown");
}

void BM_FirstPageStoreRequestsTogether(benchmark::State& bench) {
  World world(false);
  const Value::Map archived{{"include_archived", Value(true)}};
  for (auto _ : bench) {
    auto query = world.facade->knowledge(world.request(
        "query", {{"filter", Value(Value::Map{})}, {"limit", Value(std::int64_t{50})}}));
    auto entities = world.facade->knowledge(world.request("entity_list", archived));
    auto fields = world.facade->knowledge(world.request("field_list", archived));
    auto views = world.facade->knowledge(world.request("view_list"));
    benchmark::DoNotOptimize(run(std::move(query)));
    benchmark::DoNotOptimize(run(std::move(entities)));
    benchmark::DoNotOptimize(run(std::move(fields)));
    benchmark::DoNotOptimize(run(std::move(views)));
  }
}

// Load more from `rows` loaded rows; the rows are brought back (untimed) after each step.
void loadMoreFrom(benchmark::State& bench, std::size_t rows) {
  World world(true);
  world.loadRows(rows);
  for (auto _ : bench) {
    run(world.knowledge().refresh({.catalogs = false, .more = true}));
    world.paint();
    bench.PauseTiming();
    if (world.board->model().rowCount() != static_cast<int>(rows + 50))
      bench.SkipWithError("next page not shown");
    world.loadRows(rows);
    bench.ResumeTiming();
  }
}

void BM_LoadMoreAt1000Rows(benchmark::State& bench) { loadMoreFrom(bench, 1000); }
void BM_LoadMoreAt50Rows(benchmark::State& bench) { loadMoreFrom(bench, 50); }

void BM_PlainQueryAt1000Rows(benchmark::State& bench) {
  World world(false);
  world.loadRows(1000);
  const Value cursor(*world.knowledge().nextCursor());
  for (auto _ : bench) {
    benchmark::DoNotOptimize(
        run(world.facade->knowledge(world.request("query", {{"filter", Value(Value::Map{})},
                                                            {"limit", Value(std::int64_t{50})},
                                                            {"cursor", cursor}}))));
  }
}

// A hundred dictation states with 1,000 rows loaded, until the state saw the last one.
void hundredStates(benchmark::State& bench, bool withBoard) {
  World world(withBoard);
  world.loadRows(1000);
  const int resets = withBoard ? world.board->model().resets() : 0;
  const int insertions = withBoard ? world.board->model().insertions() : 0;
  int seen = 0;
  QObject::connect(&world.state->dictationPart(), &ui::state::StatePart::changed,
                   [&seen] { ++seen; });
  for (auto _ : bench) {
    seen = 0;
    for (int i = 0; i < 100; ++i) {
      world.native.sendEvent("state",
                             Value::map({{"state", i % 2 == 0 ? "listening" : "processing"}}));
    }
    if (!spinUntil([&] { return seen >= 100; })) bench.SkipWithError("states not seen");
  }
  if (withBoard &&
      (world.board->model().resets() != resets || world.board->model().insertions() != insertions))
    bench.SkipWithError("the board made rows");
}

void BM_HundredStatesWithBoard(benchmark::State& bench) { hundredStates(bench, true); }
void BM_HundredStatesWithoutBoard(benchmark::State& bench) { hundredStates(bench, false); }

BENCHMARK(BM_FirstPageOnTheBoard)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_FirstPageStoreRequestsTogether)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_LoadMoreAt1000Rows)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LoadMoreAt50Rows)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PlainQueryAt1000Rows)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HundredStatesWithBoard)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_HundredStatesWithoutBoard)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
