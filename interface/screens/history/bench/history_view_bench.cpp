// The history below the home screen over a store of 100,000 dictations, with the application
// state over the real store facade and worker and the home pane offscreen. Each figure has its
// baseline measured in the same run:
// - one finished dictation (a native "state" event) until the view shows it first, against the
//   same store requests (add, prune, list) sent back to back through the facade (goal: ≤1.3×);
// - a hundred dictation states that leave the history alone, with the history view below the
//   home screen against the same pane without it (the view's share: ≤1.1×).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "interface/design/qd_text.h"
#include "interface/native/store_facade.h"
#include "interface/screens/history/history_view.h"
#include "interface/screens/history/tests/history_parts_of.h"
#include "interface/screens/home/desktop_panes.h"
#include "interface/state/app_state.h"
#include "interface/state/local_marks.h"
#include "interface/state/tests/event_loop.h"
#include "interface/state/tests/scripted_native.h"

namespace {

using namespace quendrile;
using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

constexpr int kRows = 100'000;
constexpr std::int64_t kNow = 1'772'704'800;

[[maybe_unused]] const bool kWidgets = [] {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "history_view_bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}();

// 100,000 dictations written straight into the store's table, as the store's own history
// benchmark fills it, half of them with a raw text that differs.
void fill(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(
      db, "INSERT INTO history (text, raw, lang, mode, created_at) VALUES (?1, ?2, ?3, ?4, ?5)", -1,
      &insert, nullptr);
  for (int i = 0; i < kRows; ++i) {
    const std::string text =
        "Send the quarterly report to the team before Friday, item " + std::to_string(i) + ".";
    const std::string raw =
        " um send the quarterly report to the team before friday item " + std::to_string(i) + " ";
    sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (i % 2 == 0) {
      sqlite3_bind_text(insert, 2, raw.data(), static_cast<int>(raw.size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(insert, 2);
    }
    sqlite3_bind_text(insert, 3, "en", 2, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "exact_clean", 11, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, kNow - kRows + i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
}

// The state over the facade on a filled database, loaded, with a home pane when asked for.
struct World {
  explicit World(bool withHistoryView) {
    ui::state::testing::ensureEventLoop();
    const std::string path = folder.filePath(QStringLiteral("quendrile.db")).toStdString();
    {
      auto opened = run(native::NativeQuendrileApi::open(path, std::nullopt));
      auto made = std::move(*opened.value);
      run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(made->dispose()));
    }
    fill(path);
    auto opened = run(native::NativeQuendrileApi::open(path, std::nullopt));
    facade = std::move(*opened.value);
    state = std::make_unique<ui::state::AppState>(*facade, channel, "en", marks, clock);
    run(state->load());
    run(state->settingsPart().updateSetting("history_retention", "30d"));
    screens::home::HomePaneViews views;
    if (withHistoryView) {
      views.history = [this](QWidget* parent) -> QWidget* {
        return new screens::history::HistoryView(screens::history::historyPartsOf(*state), parent);
      };
    }
    pane = std::make_unique<screens::home::HomePane>(*state, views);
    pane->resize(980, 720);
    pane->show();
    settle();
  }
  ~World() {
    pane.reset();
    state.reset();
    run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
  }

  // The first row's text of the history view.
  QString firstRow() const {
    const design::QdText* top = nullptr;
    int topY = 0;
    for (auto* text : pane->findChildren<design::QdText*>("history-row-text")) {
      if (!text->isVisible()) continue;
      const int y = text->mapTo(pane.get(), QPoint(0, 0)).y();
      if (top == nullptr || y < topY) {
        top = text;
        topY = y;
      }
    }
    return top != nullptr ? top->text() : QString();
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
  std::unique_ptr<screens::home::HomePane> pane;
};

void BM_FinishedDictationUntilShown(benchmark::State& bench) {
  World world(true);
  int i = 0;
  for (auto _ : bench) {
    const std::string text = "Finished dictation number " + std::to_string(++i) + ".";
    world.native.sendEvent("state", channel::Value::map({{"state", "finished"},
                                                         {"text", text},
                                                         {"raw", "um " + text},
                                                         {"outcome", "inserted"}}));
    const QString wanted = QString::fromStdString(text);
    if (!spinUntil([&] { return world.firstRow() == wanted; })) bench.SkipWithError("not shown");
  }
}

// The same dictation with the home pane but no history view: the state's own part.
void BM_FinishedDictationWithoutHistoryView(benchmark::State& bench) {
  World world(false);
  int i = 0;
  for (auto _ : bench) {
    const std::string text = "Finished dictation number " + std::to_string(++i) + ".";
    world.native.sendEvent("state", channel::Value::map({{"state", "finished"},
                                                         {"text", text},
                                                         {"raw", "um " + text},
                                                         {"outcome", "inserted"}}));
    if (!spinUntil([&] {
          return !world.state->dictationPart().history().empty() &&
                 world.state->dictationPart().history().front().text == text;
        })) {
      bench.SkipWithError("not listed");
    }
  }
}

void BM_SameStoreRequestsBackToBack(benchmark::State& bench) {
  World world(false);
  int i = 0;
  for (auto _ : bench) {
    const std::string text = "Finished dictation number " + std::to_string(++i) + ".";
    run(world.facade->addHistory(text, "en", "exact_clean", std::nullopt, "um " + text));
    run(world.facade->pruneHistory(kNow - 30 * 86'400));
    benchmark::DoNotOptimize(run(world.facade->listHistory(50)));
  }
}

// A hundred states that leave the history alone (listening, processing), until the state saw
// the last one.
void hundredStates(World& world, benchmark::State& bench) {
  int seen = 0;
  QObject::connect(&world.state->dictationPart(), &ui::state::StatePart::changed, world.pane.get(),
                   [&seen] { ++seen; });
  for (auto _ : bench) {
    seen = 0;
    for (int i = 0; i < 100; ++i) {
      world.native.sendEvent(
          "state", channel::Value::map({{"state", i % 2 == 0 ? "listening" : "processing"}}));
    }
    if (!spinUntil([&] { return seen >= 100; })) bench.SkipWithError("states not seen");
  }
}

void BM_HundredStatesWithHistoryView(benchmark::State& bench) {
  World world(true);
  hundredStates(world, bench);
}

void BM_HundredStatesWithoutHistoryView(benchmark::State& bench) {
  World world(false);
  hundredStates(world, bench);
}

BENCHMARK(BM_FinishedDictationUntilShown)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FinishedDictationWithoutHistoryView)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SameStoreRequestsBackToBack)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_HundredStatesWithHistoryView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredStatesWithoutHistoryView)->Unit(benchmark::kMillisecond);

}  // namespace
