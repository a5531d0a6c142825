// The clear confirmation over the real store: with 100,000 dictations in the database (far
// more than the newest 50 the state lists) it names them all, and only Delete clears them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTest>
#include <memory>

#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/screens/history/history_dialogs.h"
#include "interface/screens/history/history_view.h"
#include "interface/screens/history/tests/history_parts_of.h"
#include "interface/state/tests/dictation_fixture.h"
#include "interface/state/tests/facade_fixture.h"

namespace quendrile::screens::history {
namespace {

using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

constexpr int kStored = 100'000;

// Rows written straight into the store's table in one transaction.
void fill(const std::string& path) {
  sqlite3* db = nullptr;
  // Opened without the create flag, so a wrong path fails here instead of making an empty
  // database.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Without the surrounding transaction SQLite would commit each of the 100,000 inserts on its
  // own, which is far slower.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO history (text, lang, mode, created_at) "
                     "VALUES ('item ' || ?1, 'en', 'exact_clean', ?2)",
                     -1, &insert, nullptr);
  for (int i = 0; i < kStored; ++i) {
    sqlite3_bind_int(insert, 1, i);
    // Creation times are one second apart, from 100,000 seconds before the fixed clock (about 27.8
    // hours) up to one second before it, so "item 99999" is the newest.
    sqlite3_bind_int64(insert, 2, ui::state::testing::kFixedNow - kStored + i);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(db);
}

class HistoryStoreTest
    : public ui::state::testing::DictationFixtureOn<ui::state::testing::FacadeFixture> {
 protected:
  // Looks for a visible dialog because one that was closed remains a child of the window until the
  // event loop deletes it.
  HistoryConfirmDialog* confirmation() const {
    for (auto* dialog : window.findChildren<HistoryConfirmDialog*>()) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  // Destroyed before the members of the base fixture, and the view inside it too.
  QWidget window;
};

TEST_F(HistoryStoreTest, TheConfirmationNamesEveryStoredDictationAndOnlyDeleteClears) {
  // The facade creates the database, the rows go in beside it, then the state loads them.
  ASSERT_TRUE(openFacade());
  const std::string path = folder.filePath(QStringLiteral("quendrile.db")).toStdString();
  fill(path);
  state = std::make_unique<ui::state::AppState>(*api, channel, "en", marks, clock, companions());
  run(state->load());
  ASSERT_EQ(state->loadState(), ui::state::LoadState::ready);
  await(state->settingsPart().updateSetting("history_retention", "forever"));
  // The state lists 50 of the 100,000 rows, so a confirmation that counted this list would show
  // the wrong number.
  ASSERT_EQ(state->dictationPart().history().size(), 50u);

  auto* view = new HistoryView(historyPartsOf(*state), &window);
  window.resize(760, 600);
  window.show();
  settle();
  confirmClear(historyPartsOf(*state), view);
  // The dialog appears after the store has answered the count, so the event loop has to run until
  // then.
  ASSERT_TRUE(spinUntil([&] { return confirmation() != nullptr; }));
  EXPECT_EQ(confirmation()->bodyText()->text().toStdString(),
            "This removes 100000 saved dictations from this device. It cannot be undone.");
  // Escape rejects the dialog, and the store must still hold every row.
  QTest::keyClick(confirmation(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(run(api->historyCount()).value, std::optional<std::int64_t>(kStored));

  confirmClear(historyPartsOf(*state), view);
  ASSERT_TRUE(spinUntil([&] { return confirmation() != nullptr; }));
  confirmation()->deleteButton()->click();
  // Clearing runs detached from the click. The list is awaited first, then the store itself is
  // asked.
  ASSERT_TRUE(spinUntil([&] { return state->dictationPart().history().empty(); }));
  EXPECT_EQ(run(api->historyCount()).value, std::optional<std::int64_t>(0));
}

}  // namespace
}  // namespace quendrile::screens::history
