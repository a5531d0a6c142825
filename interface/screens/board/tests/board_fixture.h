// A board over a real application state: the core's store in a temporary folder through the
// facade and its worker, the scripted native end, the account side, note actions and
// synchronisation of the synchronisation tests (against their loopback relay), and the
// search debounce on a manual queue.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interface/screens/board/board_view.h"
#include "interface/screens/settings/tests/settings_test_app.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/sync/tests/sync_fixture.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::screens::board::testing {

using channel::Value;
using sync::testing::kNow;
using sync::testing::run;
using sync::testing::settle;
using sync::testing::spinUntil;

struct ThemedApp {
  ThemedApp() { screens::testing::ensureThemedApp(); }
};

class BoardFixture : public ThemedApp, public ::testing::Test {
 protected:
  struct Opened {
    std::string id;
    ui::state::KnowledgeScope scope;
    bool operator==(const Opened&) const = default;
  };

  ~BoardFixture() override {
    view.reset();
    settle();
  }

  ui::state::AppState& state() { return *device.state; }
  ui::state::KnowledgeController& knowledge() { return device.state->knowledge(); }

  BoardView& show(int width = 900) {
    BoardServices services;
    services.openNote = [this](const std::string& id, const ui::state::KnowledgeScope& scope) {
      opened.push_back({id, scope});
    };
    services.timers = &timers;
    // Reads go through the store whose failures the tests choose.
    services.readNote = [this](std::string id) { return device.failing->getNote(std::move(id)); };
    view = std::make_unique<BoardView>(state(), std::move(services));
    view->resize(width, 700);
    view->show();
    idle();
    return *view;
  }

  // The text of a copy key, as the board shows it.
  static QString say(const char* key) {
    return QString::fromStdString(native::SettingsCopy().text(key));
  }

  // Lets the controller's and the state's work finish.
  void idle() {
    settle();
    spinUntil([this] { return !knowledge().loading(); });
    settle();
  }

  // A note straight into the store.
  void saveNote(const std::string& id, const std::string& text,
                std::optional<std::string> title = std::nullopt, std::int64_t seconds = kNow,
                std::optional<std::string> account = std::nullopt) {
    Value::Map note{{"id", id},
                    {"schema", 1},
                    {"origin", "quicknote"},
                    {"created_at", seconds},
                    {"updated_at", seconds},
                    {"text", text}};
    if (title) note["title"] = *title;
    ASSERT_TRUE(run(device.facade->saveNote(note, std::move(account))).ok());
  }
  void saveNotes(int count) {
    for (int i = 0; i < count; ++i)
      saveNote("note-" + std::to_string(1000 + i), "text " + std::to_string(i), std::nullopt,
               kNow - i);
  }

  // Moves the debounce's clock on and lets what it starts finish.
  void advance(int milliseconds) {
    timers.advanceBy(std::chrono::milliseconds(milliseconds));
    idle();
  }

  // Clicks the part of the card in `row`.
  void click(int row, CardPart part) {
    QListView* list = view->list();
    const QRect rect = list->visualRect(view->model().index(row));
    const CardGeometry g = view->delegate().geometry(view->model().card(row), rect);
    QRect target;
    switch (part) {
      case CardPart::title:
        target = g.title;
        break;
      case CardPart::copy:
        target = g.copy;
        break;
      case CardPart::remove:
        target = g.remove;
        break;
      case CardPart::more:
        target = g.more;
        break;
      case CardPart::keepMine:
        target = g.keepMine;
        break;
      case CardPart::takeTheirs:
        target = g.takeTheirs;
        break;
      case CardPart::none:
        target = rect;
        break;
      // A point of the card away from its title and buttons: near its bottom left corner.
      case CardPart::card:
        target = QRect(BoardDelegate::cardRect(rect).bottomLeft() + QPoint(8, -6), QSize(1, 1));
        break;
    }
    ASSERT_FALSE(target.isNull());
    const QPointF at = target.center();
    const QPointF global = list->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
  }

  std::vector<std::string> rowIds() const {
    std::vector<std::string> ids;
    for (const BoardCard& card : view->model().cards()) ids.push_back(card.id);
    return ids;
  }

  sync::testing::LoopbackRelay relay;
  sync::testing::Device device{relay};
  dispatch::ManualQueue timers{"board-timers"};
  std::vector<Opened> opened;
  std::unique_ptr<BoardView> view;
};

}  // namespace quendrile::screens::board::testing
