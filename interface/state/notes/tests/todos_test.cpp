// The to-do lines gathered from the listed notes over a real store: which notes and items give
// lines, their positions, titles and times, and the done marks shared by trimmed lines.
#include <gtest/gtest.h>

#include "interface/state/notes/note_actions.h"
#include "interface/state/notes/note_outputs.h"
#include "interface/state/sync/tests/sync_fixture.h"

namespace quendrile::sync::testing {
namespace {

using notes::TodoEntry;

// Saves notes through the device's store facade and reads the to-do lines back through its
// NoteActions, so listing, reading and filtering are tested together.
class TodosTest : public ::testing::Test {
 protected:
  // A note saved plainly; `extra` members are added or replace the defaults.
  void save(const std::string& id, std::int64_t createdAt, Value::Map extra) {
    Value::Map note{{"id", id},         {"schema", 1},           {"origin", "quicknote"},
                    {"created_at", createdAt}, {"updated_at", createdAt}, {"text", "notes"}};
    // Assignment by key lets an extra member replace a default, where an insert would keep the
    // default.
    for (auto& [key, value] : extra) note[key] = value;
    ASSERT_TRUE(run(device.facade->saveNote(note, std::nullopt)).ok()) << id;
  }
  std::vector<TodoEntry> load() {
    // loadTodos works on the list held since the last refresh, so notes saved just before would be
    // missing without this call.
    run(device.notes->refreshNotes());
    return run(device.notes->loadTodos()).value.value_or(std::vector<TodoEntry>{});
  }

  // Declared before the device, which is built with it; members are destroyed in reverse order, so
  // the relay outlives the device.
  LoopbackRelay relay;
  Device device{relay};
};

TEST_F(TodosTest, OnlyTextLinesOfATodoListCountAndSkippedItemsKeepTheirPositions) {
  // Of the six items only 0 and 4 are non-blank texts; the number, the blank text, the null and
  // the map are skipped. The text under "decisions" must not appear either.
  save("n-lines", kNow - 10,
       {{"title", "  Weekly sync "},
        {"fields", Value::map({{"todo", Value::list({"Send deck", 7, "   ", Value(), "  Book room ",
                                                     Value::map({{"text", "x"}})})},
                               {"decisions", Value::list({"not a to-do"})}})}});
  save("n-text", kNow - 20, {{"fields", Value::map({{"todo", "Send deck"}})}});
  save("n-no-fields", kNow - 30, {});
  save("n-empty", kNow - 50, {{"fields", Value::map({{"todo", Value::List{}}})}});
  save("n-deleted", kNow - 60,
       {{"deleted_at", kNow}, {"fields", Value::map({{"todo", Value::list({"Gone"})}})}});
  save("n-untitled", kNow - 70, {{"fields", Value::map({{"todo", Value::list({"Call Ada"})}})}});

  // The title is trimmed while the line keeps its spaces, and the second entry has index 4, not 1.
  // A note without a title gives an empty one.
  const std::vector<TodoEntry> expected{
      {"n-lines", 0, "Send deck", "Weekly sync", kNow - 10},
      {"n-lines", 4, "  Book room ", "Weekly sync", kNow - 10},
      {"n-untitled", 0, "Call Ada", "", kNow - 70},
  };
  EXPECT_EQ(load(), expected);
}

// The older note is saved first but expected last, so the order must come from the list and not
// from the order of saving.
TEST_F(TodosTest, NotesComeInListOrderAndAMissingOrUnreadableNoteGivesNothing) {
  save("older", kNow - 100, {{"fields", Value::map({{"todo", Value::list({"Old"})}})}});
  save("newer", kNow - 1, {{"fields", Value::map({{"todo", Value::list({"New"})}})}});
  std::vector<TodoEntry> entries = load();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "New");
  EXPECT_EQ(entries[1].text, "Old");

  // A listed note that is gone from the store by the time it is read.
  std::vector<native::NoteSummary> listed = device.notes->notes();
  native::NoteSummary missing;
  missing.id = "missing";
  // Placed between the two real notes, so that the older one appears only if the walk goes on past
  // the gap.
  listed.insert(listed.begin() + 1, missing);
  entries = run(notes::collectTodos(*device.facade, listed)).value.value_or(entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].noteId, "older");

  // From here each note read fails while the list from the earlier refresh still names both notes.
  // The task must succeed with no entries rather than pass the failure on.
  device.failing->failing = {"getNote"};
  const auto failed = run(device.notes->loadTodos());
  ASSERT_TRUE(failed.ok()) << failed.failure();
  EXPECT_TRUE(failed.value->empty());
}

// Both lines are listed as separate entries with their own spaces, yet their keys trim to the same
// text, so marking or clearing one does the same to the other.
TEST_F(TodosTest, EveryRefreshReplacesTheListAndLinesDifferingBySpacesShareOneMark) {
  save("n1", kNow, {{"fields", Value::map({{"todo", Value::list({"Send deck", " Send deck  "})}})}});
  const std::uint64_t before = device.notes->notesRevision();
  const std::vector<TodoEntry> entries = load();
  EXPECT_GT(device.notes->notesRevision(), before);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].text, " Send deck  ");

  device.notes->setTodoDone("n1", entries[1].text, true);
  EXPECT_TRUE(device.notes->isTodoDone("n1", "Send deck"));
  // A leading tab is trimmed like a space; the next two checks show that another text or another
  // note id does not match.
  EXPECT_TRUE(device.notes->isTodoDone("n1", "\tSend deck"));
  EXPECT_FALSE(device.notes->isTodoDone("n1", "Send decks"));
  EXPECT_FALSE(device.notes->isTodoDone("n2", "Send deck"));
  // The stored mark is the key with the trimmed line, and a single one for both lines.
  EXPECT_EQ(device.state->marks().at("todo_done"), Value::list({"n1\nSend deck"}));
  // Cleared through the trimmed text although it was set through the spaced one.
  device.notes->setTodoDone("n1", "Send deck", false);
  EXPECT_FALSE(device.notes->isTodoDone("n1", entries[1].text));
}

}  // namespace
}  // namespace quendrile::sync::testing
