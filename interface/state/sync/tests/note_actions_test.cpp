// The note actions over a real store: quick-note ids, line edits, to-do marks, local-recording
// notes that never leave the device, and store failures where the callers see them.
#include "interface/state/notes/note_actions.h"

#include <gtest/gtest.h>

#include "interface/state/sync/tests/sync_fixture.h"

namespace quendrile::sync::testing {
namespace {

using notes::NoteActions;

// The check the edit methods take to ask whether the edit is still wanted; this one never stops
// them.
const auto kAlways = [] { return true; };

class NoteActionsTest : public ::testing::Test {
 protected:
  NoteActions& actions() { return *device.notes; }
  std::optional<Value::Map> stored(const std::string& id) {
    // Reads through the real store, so it keeps working while operations are set to fail. A
    // missing note and a failed read both give nullopt.
    return run(device.facade->getNote(id)).value.value_or(std::nullopt);
  }
  // Refreshes first because notes() is a list kept from the last refresh; without this the state
  // could predate a synchronisation run. "(absent)" keeps a missing note apart from any real
  // state.
  std::string stateOf(const std::string& id) {
    run(actions().refreshNotes());
    for (const auto& note : actions().notes()) {
      if (note.id == id) return note.syncState;
    }
    return "(absent)";
  }
  // A note with structured outputs, saved plainly.
  void saveWithFields(const std::string& id, Value fields, bool deleted = false) {
    // Written straight to the real store, past the note actions, so a test starts from exactly
    // these fields.
    Value::Map note{
        {"id", id},           {"schema", 1},     {"origin", "quicknote"},      {"created_at", kNow},
        {"updated_at", kNow}, {"text", "notes"}, {"fields", std::move(fields)}};
    // The time of deletion marks the note as deleted while its fields can still be read back,
    // which the deleted-note row relies on.
    if (deleted) note["deleted_at"] = kNow;
    ASSERT_TRUE(run(device.facade->saveNote(note, std::nullopt)).ok());
  }
  Value fieldOf(const std::string& id, const std::string& field) {
    // Both the note and the field are dereferenced unchecked, so call this only for a note known
    // to be stored with that field.
    return *stored(id)->at("fields").find(field);
  }

  LoopbackRelay relay;
  Device device{relay};
};

TEST(QuickNoteId, IsFnv1aOfTheTextInLowerCaseHexadecimal) {
  // The empty text gives the FNV-1a starting value itself. For "a" it is combined by XOR with 0x61
  // and multiplied by the 32-bit FNV prime, keeping the low 32 bits: 0xe40c292c.
  EXPECT_EQ(notes::fnv1a32(""), 0x811c9dc5u);
  EXPECT_EQ(notes::fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(notes::fnv1a32("foobar"), 0xbf9cf968u);
  EXPECT_EQ(notes::quicknoteId("a", 1772704800), "quicknote-1772704800-e40c292c");
  // No leading zeros: a hash below 0x10000000 keeps fewer digits.
  std::string shortOne;
  // About one hash in sixteen is below 0x10000000, so a match normally turns up within a few dozen
  // texts; the bound only keeps the loop finite.
  for (int i = 0; shortOne.empty() && i < 100000; ++i) {
    const std::string text = "t" + std::to_string(i);
    if (notes::fnv1a32(text) < 0x10000000u) shortOne = text;
  }
  ASSERT_FALSE(shortOne.empty());
  const std::string id = notes::quicknoteId(shortOne, 7);
  // Shorter than an id with eight digits, and the next check shows that its first digit is not a
  // padding zero.
  EXPECT_LT(id.size(), std::string("quicknote-7-12345678").size()) << id;
  EXPECT_NE(id.substr(std::string("quicknote-7-").size(), 1), "0") << id;
}

TEST_F(NoteActionsTest, ATypedNoteIsSavedOnceASecondAndBlankTextSavesNothing) {
  // The fallback of value_or is the answer the check rejects, here true, so a task that failed
  // cannot pass for the expected result. The other checks choose theirs the same way.
  EXPECT_FALSE(run(actions().saveTypedNote(" \t\n ")).value.value_or(true));
  EXPECT_TRUE(actions().notes().empty());

  // The id is made from the trimmed text and the current second. Both saves therefore get the same
  // id and the second lands on the first note instead of adding one.
  ASSERT_TRUE(run(actions().saveTypedNote(" Buy milk ")).value.value_or(false));
  ASSERT_TRUE(run(actions().saveTypedNote("Buy milk")).value.value_or(false));
  ASSERT_EQ(actions().notes().size(), 1u);
  const std::string id = notes::quicknoteId("Buy milk", kNow);
  EXPECT_EQ(actions().notes()[0].id, id);
  EXPECT_EQ(stored(id)->at("text").asText(), "Buy milk");
  EXPECT_EQ(stored(id)->at("created_at").asInt(), kNow);
  // Nobody signed in: a note of this device only.
  EXPECT_EQ(stateOf(id), "local_only");

  // One second later the same text gets an id with kNow + 1 in it, hence a second note.
  device.clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(run(actions().saveTypedNote("Buy milk")).value.value_or(false));
  EXPECT_EQ(actions().notes().size(), 2u);
}

TEST_F(NoteActionsTest, LineEditsFollowTheirRules) {
  const Value fields = Value::map({{"todo", Value::list({"Send slides", "Book room"})},
                                   {"decisions", Value::list({"Ship Friday", "Skip demo"})},
                                   {"outline", Value::list({"Intro"})}});
  struct Row {
    const char* what;
    std::string id;
    std::string field;
    std::int64_t index;
    std::string text;
    bool answer;
    Value after;  // the field afterwards
  };
  saveWithFields("n1", fields);
  saveWithFields("gone", fields, true);
  // The rows run in order on the same note, so later ones build on earlier ones: "an emptied line"
  // expects "Ship Monday" from the row before it. Valid indexes for two lines are 0 and 1. Text
  // that equals the line once trimmed is answered true although nothing changes, and blank text
  // removes the line.
  const std::vector<Row> rows = {
      {"an outline line", "n1", "outline", 0, "Other", false, Value::list({"Intro"})},
      {"the index past the end", "n1", "decisions", 2, "x", false,
       Value::list({"Ship Friday", "Skip demo"})},
      {"a negative index", "n1", "decisions", -1, "x", false,
       Value::list({"Ship Friday", "Skip demo"})},
      {"the same text with spaces", "n1", "decisions", 0, "  Ship Friday ", true,
       Value::list({"Ship Friday", "Skip demo"})},
      {"a changed line", "n1", "decisions", 0, " Ship Monday", true,
       Value::list({"Ship Monday", "Skip demo"})},
      {"an emptied line", "n1", "decisions", 1, "   ", true, Value::list({"Ship Monday"})},
      {"a deleted note", "gone", "decisions", 0, "x", false,
       Value::list({"Ship Friday", "Skip demo"})},
      {"a missing note", "none", "decisions", 0, "x", false, Value()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto before = stored(row.id);
    EXPECT_EQ(run(actions().editNoteLine(row.id, row.field, row.index, row.text, kAlways)).value,
              std::optional(row.answer));
    // A missing note has no field to compare, so only the answer is checked for it.
    if (!before) continue;
    EXPECT_EQ(fieldOf(row.id, row.field), row.after);
    if (row.after == *before->at("fields").find(row.field)) {
      EXPECT_EQ(stored(row.id)->at("updated_at"), before->at("updated_at"));
    }
  }
  // A check that turns false before the read ends the edit without a write.
  EXPECT_FALSE(
      run(actions().editNoteLine("n1", "todo", 0, "x", [] { return false; })).value.value_or(true));
  EXPECT_EQ(fieldOf("n1", "todo"), Value::list({"Send slides", "Book room"}));
  // Refused edits are ordinary answers, not errors for the board.
  EXPECT_FALSE(actions().notesError().has_value());
}

TEST_F(NoteActionsTest, ADoneMarkFollowsItsLineAndIsDroppedWithIt) {
  saveWithFields("n2", Value::map({{"todo", Value::list({"Send slides", "Book room"})}}));
  // Marks are kept by note id and trimmed line text, so the spaces here make no difference to the
  // lookup below.
  actions().setTodoDone("n2", " Send slides ", true);
  EXPECT_TRUE(actions().isTodoDone("n2", "Send slides"));
  // Since a mark is tied to the text, the edit has to move it: the old text loses it and the new
  // text gains it in the same call.
  ASSERT_TRUE(
      run(actions().editNoteLine("n2", "todo", 0, "Send the slides", kAlways)).value.value());
  EXPECT_FALSE(actions().isTodoDone("n2", "Send slides"));
  EXPECT_TRUE(actions().isTodoDone("n2", "Send the slides"));
  // A stored mark is the note id, a newline and the line's text.
  EXPECT_EQ(device.marks.read().at("todo_done"), Value::list({"n2\nSend the slides"}));

  // A line that was not done stays not done.
  ASSERT_TRUE(run(actions().editNoteLine("n2", "todo", 1, "Book a room", kAlways)).value.value());
  EXPECT_FALSE(actions().isTodoDone("n2", "Book a room"));

  // Emptying the line removes it, and its mark goes too; otherwise a later line with the same text
  // would appear done already.
  ASSERT_TRUE(run(actions().editNoteLine("n2", "todo", 0, "", kAlways)).value.value());
  EXPECT_TRUE(actions().todoDone().empty());
  // The entry stays in the file as an empty list rather than disappearing.
  EXPECT_EQ(device.marks.read().at("todo_done"), Value(Value::List{}));
}

TEST_F(NoteActionsTest, MarkingDoneTwiceWritesTheMarksOnce) {
  actions().setTodoDone("n3", "b", true);
  actions().setTodoDone("n3", "a", true);
  // Baseline after two real changes; from here on, repeated or pointless marks must not notify
  // anyone.
  const int notifications = device.notifications;
  actions().setTodoDone("n3", "a", true);
  EXPECT_EQ(device.notifications, notifications);
  // "b" was marked first but is listed second: the marks are written in sorted order, not in the
  // order they were set.
  EXPECT_EQ(device.marks.read().at("todo_done"), Value::list({"n3\na", "n3\nb"}));
  // Clearing a mark that was never set counts as no change as well.
  actions().setTodoDone("n3", "missing", false);
  EXPECT_EQ(device.notifications, notifications);
}

// A local meeting recording note with a decision and the given meta extra entries.
Value::Map meetingNote(const std::string& id, Value::Map extra = {}) {
  // Apart from the extra entries everything here depends on the id alone, so two notes built with
  // one id differ in nothing else.
  Value::Map meta{{"consent", Value::list({Value::map({{"subject", "all_participants"},
                                                       {"at", 1},
                                                       {"notice_version", "local_recording_v1"},
                                                       {"method", "in_app"}})})}};
  if (!extra.empty()) meta["extra"] = Value(std::move(extra));
  return Value::Map{
      {"id", id},
      {"schema", 1},
      {"origin", "meeting"},
      {"created_at", kNow},
      {"updated_at", kNow},
      {"text", "transcript"},
      {"fields", Value::map({{"decisions", Value::list({"Go"})}})},
      {"meta", Value(std::move(meta))},
      {"audio", Value::list({Value::map({{"key", "recordings/" + id + "/recording.m4a"},
                                         {"sha256", std::string(64, 'a')},
                                         {"bytes", 10},
                                         {"t0_ms", 0},
                                         {"duration_ms", 1000},
                                         {"codec", "aac"}})})}};
}

TEST_F(NoteActionsTest, ALocalRecordingNoteStaysOnTheDeviceAfterEitherEdit) {
  // Note synchronisation is switched on, so the absence of pushes below comes from the kind of
  // note and not from a device that sends nothing.
  device.signInWithVault();
  const std::string id = "rec-1";
  const Value::Map meeting = meetingNote(id);
  const auto saved = run(device.facade->saveLocalNote(meeting));
  ASSERT_TRUE(saved.ok()) << saved.failure();
  EXPECT_TRUE(notes::isLocalRecordingNote(meeting, std::nullopt));
  ASSERT_TRUE(run(actions().editNoteText(id, "transcript, edited", kAlways)).value.value());
  // An edit may start a run; waiting here gives any push it would cause the chance to be counted.
  device.idle();
  ASSERT_TRUE(run(actions().editNoteLine(id, "decisions", 0, "Go now", kAlways)).value.value());
  device.idle();
  // An explicit run on top, which would send whatever the edits had left pending.
  run(device.sync->syncVault());
  EXPECT_EQ(stateOf(id), "local_only");
  EXPECT_EQ(relay.count("POST", "/v1/vault/push"), 0u);

  // The recording controller's word decides for a meeting note without the audio entry.
  Value::Map other = meeting;
  // Without the audio entry the note alone no longer counts as a local recording. Passing true
  // overrides that, but only for the origin "meeting": the quick note below stays false even then.
  other["audio"] = Value(Value::List{});
  EXPECT_FALSE(notes::isLocalRecordingNote(other, std::nullopt));
  EXPECT_TRUE(notes::isLocalRecordingNote(other, true));
  other["origin"] = "quicknote";
  EXPECT_FALSE(notes::isLocalRecordingNote(other, true));
}

// The note sheet's edits of a recording note whose meta extra entries changed since it was
// first saved (the recording account kept): both edits save, and the entries stay as stored.
TEST_F(NoteActionsTest, ARecordingNoteWhoseExtraEntriesChangedIsEditedAsTheSheetDoes) {
  device.signInWithVault();
  const std::string id = "rec-2";
  ASSERT_TRUE(
      run(device.facade->saveLocalNote(meetingNote(id, {{"recording_account", kUser}}))).ok());
  // Keeps the account and adds two entries, so the second save replaces a stored note whose meta
  // differs.
  const Value::Map extra{{"recording_account", kUser}, {"mode", "clean"}, {"speakers", "2"}};
  const auto changed = run(device.facade->saveLocalNote(meetingNote(id, extra)));
  ASSERT_TRUE(changed.ok()) << changed.failure();

  ASSERT_TRUE(run(actions().editNoteLine(id, "decisions", 0, "Go now", kAlways)).value.value())
      << actions().notesError().value_or("");
  // Runs on the result of the line edit, so the checks below also show that the text edit keeps
  // the changed field.
  ASSERT_TRUE(run(actions().editNoteText(id, "transcript, edited", kAlways)).value.value());
  const std::optional<Value::Map> note = stored(id);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->at("text"), Value("transcript, edited"));
  EXPECT_EQ(fieldOf(id, "decisions"), Value::list({"Go now"}));
  EXPECT_EQ(*note->at("meta").find("extra"), Value(extra));
  EXPECT_EQ(stateOf(id), "local_only");
}

TEST_F(NoteActionsTest, StoreFailuresReachTheCallersThatPassThemOn) {
  ASSERT_TRUE(run(actions().saveTypedNote("keep me")).value.value_or(false));
  const std::string id = notes::quicknoteId("keep me", kNow);
  // These two operations throw from the store; the actions let the exception through, so the
  // caller's task fails with it.
  device.failing->failing = {"deleteNote", "resolveNoteConflict"};
  const auto deleted = run(actions().deleteNote(id));
  EXPECT_TRUE(deleted.failedWith<native::CoreException>("disk I/O error")) << deleted.failure();
  const auto resolved = run(actions().resolveConflict(id, true));
  EXPECT_TRUE(resolved.failedWith<native::CoreException>("disk I/O error")) << resolved.failure();

  // The others keep the failure's text for the board.
  device.failing->failing = {"saveNote", "getNote"};
  // Here the failure becomes a false answer and its text is left in notesError().
  EXPECT_FALSE(run(actions().saveTypedNote("lost")).value.value_or(true));
  EXPECT_EQ(actions().notesError(), std::optional<std::string>("disk I/O error"));
  EXPECT_FALSE(run(actions().editNoteText(id, "x", kAlways)).value.value_or(true));
  EXPECT_FALSE(run(actions().editNoteLine(id, "todo", 0, "x", kAlways)).value.value_or(true));

  device.failing->failing = {"listNotes"};
  run(actions().refreshNotes());
  EXPECT_EQ(actions().notesError(), std::optional<std::string>("disk I/O error"));
  EXPECT_EQ(actions().notes().size(), 1u);  // the previous list stays
  // The next refresh that succeeds is what clears the error.
  device.failing->failing.clear();
  run(actions().refreshNotes());
  EXPECT_FALSE(actions().notesError().has_value());

  ASSERT_TRUE(run(actions().deleteNote(id)).value.value_or(false));
  EXPECT_TRUE(actions().notes().empty());
  // With the note gone there is nothing to resolve, which is a plain false rather than a failure.
  EXPECT_FALSE(run(actions().resolveConflict(id, true)).value.value_or(true));
}

TEST(NoteLines, KeepsTextLinesThatAreNotBlankUnchanged) {
  // The number, the null and the blank texts are dropped, while "  a " keeps its spaces. Positions
  // shift as a result: "b" is fifth in the stored list and second in the answer.
  const Value::Map note{
      {"fields", Value::map({{"todo", Value::list({1, "", "  a ", Value(), "b", "   "})},
                             {"summary", "text"}})}};
  EXPECT_EQ(notes::noteLines(note, "todo"), (std::vector<std::string>{"  a ", "b"}));
  // A field that is text instead of a list, an absent field and "fields" that is no map all give
  // no lines instead of an error.
  EXPECT_TRUE(notes::noteLines(note, "summary").empty());
  EXPECT_TRUE(notes::noteLines(note, "outline").empty());
  EXPECT_TRUE(notes::noteLines(Value::Map{{"fields", "x"}}, "todo").empty());
}

}  // namespace
}  // namespace quendrile::sync::testing
