// The to-dos view over a real state and store: rows, the open count, ticking without a reload,
// a new notes list reloading, and the empty list.
#include "interface/screens/notes/todos_view.h"

#include <gtest/gtest.h>

#include <QTest>

#include "interface/design/qd_desktop_page.h"
#include "interface/screens/notes/tests/notes_fixture.h"
#include "interface/screens/notes/todo_check.h"

namespace quendrile::screens::notes::testing {
namespace {

class TodosViewTest : public NotesDevice {
 protected:
  std::unique_ptr<TodosView> make() {
    auto view = std::make_unique<TodosView>(
        *device.state, [this](QWidget*, const std::string& id) { opened.push_back(id); });
    view->resize(700, 500);
    view->show();
    // A fatal ASSERT needs a function returning void, so a timeout here is only recorded and the
    // view is still returned.
    EXPECT_TRUE(spinUntil([&] { return view->todos().has_value(); }));
    settle();
    return view;
  }
  std::vector<std::string> opened;
};

TEST_F(TodosViewTest, ShowsEveryLineWithItsNoteAndCountsTheOpenOnes) {
  save("n1", {{"title", " Weekly "},
              {"created_at", std::int64_t{1'700'000'000'000}},
              {"fields", Value::map({{"todo", Value::list({"Send deck", 4, "Book room"})}})}});
  run(device.notes->refreshNotes());
  auto view = make();
  ASSERT_EQ(view->todos()->size(), 2u);
  EXPECT_EQ(textOf(view->page()->titleText()), "To-dos");
  EXPECT_EQ(textOf(shown(view.get(), "todos-open-count")), "2 open");
  // The number in a row's name is the position in the stored list, not among the shown entries:
  // the 4 at position 1 is no text and gets no row, yet "Book room" keeps 2.
  ASSERT_NE(shown(view.get(), "todo-row-n1-0"), nullptr);
  ASSERT_NE(shown(view.get(), "todo-row-n1-2"), nullptr);
  EXPECT_EQ(shown(view.get(), "todo-row-n1-1"), nullptr);

  // Ticking redraws without reading the notes again; the line stays in place.
  const std::uint64_t loads = view->loads();
  auto* check = dynamic_cast<TodoCheck*>(shown(view.get(), "todo-check-n1-2"));
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->done());
  check->click();
  settle();
  EXPECT_EQ(view->loads(), loads);
  EXPECT_TRUE(device.notes->isTodoDone("n1", "Book room"));
  EXPECT_EQ(textOf(shown(view.get(), "todos-open-count")), "1 open");
  // Looked up again, since the redraw may have replaced the row's widgets and left the earlier
  // pointer dangling.
  check = dynamic_cast<TodoCheck*>(shown(view.get(), "todo-check-n1-2"));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->done());
  EXPECT_EQ(view->todos()->size(), 2u);

  // A refresh of the notes list reloads.
  save("n2", {{"fields", Value::map({{"todo", Value::list({"Call Ada"})}})}});
  run(device.notes->refreshNotes());
  ASSERT_TRUE(spinUntil([&] { return view->todos()->size() == 3u; }));
  EXPECT_GT(view->loads(), loads);
  EXPECT_EQ(textOf(shown(view.get(), "todos-open-count")), "2 open");
}

TEST_F(TodosViewTest, AClickOnTheLineOpensItsNote) {
  save("n1", {{"fields", Value::map({{"todo", Value::list({"Send deck"})}})}});
  run(device.notes->refreshNotes());
  auto view = make();
  QWidget* row = shown(view.get(), "todo-row-n1-0");
  ASSERT_NE(row, nullptr);
  QWidget* text = nullptr;
  for (QWidget* candidate : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!dynamic_cast<TodoCheck*>(candidate)) text = candidate;
  }
  ASSERT_NE(text, nullptr);
  QTest::mouseClick(text, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<std::string>{"n1"});
}

TEST_F(TodosViewTest, NoToDosShowsTheEmptyText) {
  save("n1", {{"fields", Value::map({{"todo", "not a list"}})}});
  run(device.notes->refreshNotes());
  auto view = make();
  EXPECT_TRUE(view->todos()->empty());
  EXPECT_EQ(textOf(shown(view.get(), "todos-empty")), "No to-dos");
  EXPECT_EQ(shown(view.get(), "todos-open-count"), nullptr);
}

TEST_F(TodosViewTest, WithoutAPlanTheTextsAreEmpty) {
  save("n1", {{"fields", Value::map({{"todo", Value::list({"Send deck"})}})}});
  // A state that has not loaded (no plan), with note actions of its own over the same store.
  ui::state::AppState bare(*device.facade, device.channel, "en", device.marks, device.clock);
  quendrile::notes::NoteActions actions(*device.facade, device.channel, device.clock);
  actions.attach(bare);
  run(actions.refreshNotes());
  ASSERT_FALSE(bare.readinessPart().plan().has_value());
  TodosView view(bare, [](QWidget*, const std::string&) {});
  view.resize(600, 400);
  view.show();
  ASSERT_TRUE(spinUntil([&] { return view.todos().has_value(); }));
  settle();
  ASSERT_EQ(view.todos()->size(), 1u);
  // Only the texts depend on the plan: title and count read as empty, while the row is still
  // drawn.
  EXPECT_EQ(textOf(view.page()->titleText()), "");
  EXPECT_EQ(textOf(shown(&view, "todos-open-count")), "");
  EXPECT_NE(shown(&view, "todo-row-n1-0"), nullptr);
}

}  // namespace
}  // namespace quendrile::screens::notes::testing
