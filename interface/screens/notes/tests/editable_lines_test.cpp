// The editable lines on their own with a recording save, and inside the note sheet over the
// real store, where editing a done to-do moves its mark.
#include "interface/screens/notes/editable_lines.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "interface/screens/notes/tests/notes_fixture.h"
#include "interface/screens/notes/todo_check.h"

namespace quendrile::screens::notes::testing {
namespace {

// One call of onSave; the equality lets whole lists of calls be compared.
struct Saved {
  std::int64_t index;
  std::string text;
  friend bool operator==(const Saved&, const Saved&) = default;
};

// Lines in a shown window, their saves recorded and answered with `answer`.
class EditableLinesTest : public ::testing::Test {
 public:
  EditableLinesTest() {
    ui::state::testing::ensureEventLoop();
    EditableLines::Options options;
    options.outputKey = "decisions";
    options.onSave = [this](std::int64_t index, std::string text) {
      saves.push_back({index, text});
      // The answer goes in as a coroutine parameter, which is copied into the coroutine's frame. A
      // capture would live in the temporary lambda, which is gone once this statement ends.
      return [](bool ok) -> QCoro::Task<bool> { co_return ok; }(answer);
    };
    lines = new EditableLines(options, {"Ship in May", "Hire two"}, &window);
    focusSink = new QPlainTextEdit(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(lines);
    column->addWidget(focusSink);
    window.show();
    window.activateWindow();
    settle();
  }
  void type(const QString& text) {
    // A fatal assertion in a helper returns only from the helper; the calling test goes on.
    ASSERT_NE(lines->editor(), nullptr);
    lines->editor()->setPlainText(text);
  }
  // Moves the focus to the sibling text field, so the line editor loses it just as when the user
  // clicks elsewhere.
  void blur() {
    focusSink->setFocus();
    settle();
  }

  QWidget window;
  EditableLines* lines;
  QPlainTextEdit* focusSink;
  std::vector<Saved> saves;
  bool answer = true;
};

TEST_F(EditableLinesTest, EnterAndLeavingTheEditorSaveEscapeDoesNot) {
  struct Case {
    const char* what;
    std::function<void(EditableLinesTest&)> finish;
    bool saved;
  };
  const Case cases[] = {
      {"Enter",
       [](EditableLinesTest& t) {
         QTest::keyClick(t.lines->editor(), Qt::Key_Return);
         settle();
       },
       true},
      {"blur", [](EditableLinesTest& t) { t.blur(); }, true},
      {"Escape then blur",
       [](EditableLinesTest& t) {
         QTest::keyClick(t.lines->editor(), Qt::Key_Escape);
         t.blur();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one fixture, so calls recorded by an earlier case would otherwise count for
    // this one. The line itself still reads "Hire two" each time, as the recording save changes no
    // lines.
    saves.clear();
    lines->start(1);
    ASSERT_TRUE(lines->editor() != nullptr);
    lines->editor()->setFocus();
    settle();
    type("  Hire three ");
    c.finish(*this);
    EXPECT_FALSE(lines->editing());
    if (c.saved) {
      // The text reaches the save with its outer spaces; the widget does not trim what it hands
      // over.
      EXPECT_EQ(saves, std::vector<Saved>({{1, "  Hire three "}}));
    } else {
      EXPECT_TRUE(saves.empty());
    }
  }
}

TEST_F(EditableLinesTest, AnUnchangedLineOrOneGoneMeanwhileSavesNothing) {
  lines->start(0);
  // Differs from the stored line only in outer spaces, which counts as unchanged: the comparison
  // ignores them although a real save passes them on.
  type(" Ship in May  ");
  run(lines->commit());
  EXPECT_TRUE(saves.empty());

  lines->start(1);
  type("Hire three");
  lines->setLines({"Ship in May"});  // the second line went away meanwhile
  // The edit survives the new list even though index 1 is now past its end; only the commit finds
  // the line missing, drops the text and ends the edit.
  EXPECT_EQ(lines->editing(), std::optional<std::int64_t>(1));
  run(lines->commit());
  EXPECT_TRUE(saves.empty());
  EXPECT_FALSE(lines->editing());
}

TEST_F(EditableLinesTest, ARefusedSaveKeepsTheEditorOpenWithTheTypedText) {
  // The save is still called once and recorded, but answers false, which must leave the editor
  // open at the same index.
  answer = false;
  lines->start(0);
  type("Ship in June");
  run(lines->commit());
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(lines->editing(), std::optional<std::int64_t>(0));
  ASSERT_NE(lines->editor(), nullptr);
  EXPECT_EQ(lines->editor()->toPlainText().toStdString(), "Ship in June");
  // Escape gives up the edit.
  lines->cancel();
  EXPECT_FALSE(lines->editing());
  // The label shows the old line again, so the refused text was never taken into the list.
  EXPECT_EQ(textOf(shown(lines, "line-decisions-0")), "Ship in May");
}

TEST_F(EditableLinesTest, WithoutASaveTheLinesCannotBeEdited) {
  EditableLines fixed(EditableLines::Options{"todo", {}, {}, {}, QString()}, {"A"}, &window);
  // With no save handler, start is a no-op instead of opening an editor whose text could go
  // nowhere.
  fixed.start(0);
  EXPECT_FALSE(fixed.editing());
  EXPECT_EQ(child(&fixed, "line-check-todo-0"), nullptr);  // no isDone: bullets
}

class LinesInTheSheet : public NotesDevice {};

TEST_F(LinesInTheSheet, EditingADoneToDoMovesItsMark) {
  save("m1", {{"origin", "meeting"},
              {"fields", Value::map({{"todo", Value::list({"Send deck", "Book room"})}})}});
  // The mark is stored under the note id and the exact line text, so renaming the line would lose
  // it unless the sheet carries it over. The checks below want the new text marked and the old
  // text unmarked.
  device.notes->setTodoDone("m1", "Send deck", true);
  RecordedServices recorded(*device.state);
  NoteSheet sheet(*device.state, "m1", ui::state::KnowledgeScope::device(), false,
                  recorded.services);
  sheet.resize(700, 600);
  sheet.show();
  ASSERT_TRUE(spinUntil([&] { return !sheet.loading(); }));
  EditableLines* todo = sheet.lines("todo");
  ASSERT_NE(todo, nullptr);
  auto* check = dynamic_cast<TodoCheck*>(shown(&sheet, "line-check-todo-0"));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->done());
  EXPECT_TRUE(check->isEnabled());

  todo->start(0);
  ASSERT_NE(todo->editor(), nullptr);
  todo->editor()->setPlainText("Send the deck");
  run(todo->commit());
  // The commit finishing is not enough: the new text has to come back through the sheet's own
  // lines before the marks are compared.
  ASSERT_TRUE(spinUntil([&] { return sheet.lines("todo")->lines().front() == "Send the deck"; }));
  EXPECT_TRUE(device.notes->isTodoDone("m1", "Send the deck"));
  EXPECT_FALSE(device.notes->isTodoDone("m1", "Send deck"));
  // Looked up again because the row may have been rebuilt after the save, leaving the earlier
  // pointer dangling.
  check = dynamic_cast<TodoCheck*>(shown(&sheet, "line-check-todo-0"));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->done());

  // Ticking the second line through its mark.
  auto* second = dynamic_cast<TodoCheck*>(shown(&sheet, "line-check-todo-1"));
  ASSERT_NE(second, nullptr);
  second->click();
  settle();
  EXPECT_TRUE(device.notes->isTodoDone("m1", "Book room"));

  // A refused line save shows the failure line under the title bar.
  device.failing->failing = {"saveLocalNote", "saveNote"};
  todo = sheet.lines("todo");
  todo->start(1);
  todo->editor()->setPlainText("Book a room");
  run(todo->commit());
  settle();
  EXPECT_TRUE(sheet.saveFailed());
  EXPECT_NE(shown(&sheet, "note-save-failed"), nullptr);
  // The refusal also reaches the line editor, which stays open on the second line so the typed
  // text is not lost.
  EXPECT_EQ(todo->editing(), std::optional<std::int64_t>(1));
}

}  // namespace
}  // namespace quendrile::screens::notes::testing
