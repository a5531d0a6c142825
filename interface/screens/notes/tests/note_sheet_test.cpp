// The note sheet over a real application state and store: loading, the text it starts from,
// expiry, overlapping loads, saving on close (twice when typed into meanwhile, a refused save
// and the discard question), the read-only sheet, transcripts, and where the follow-up panel
// stands at 839 and 840 pixels.
#include "interface/screens/notes/note_sheet.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QTest>
#include <functional>

#include "interface/screens/notes/editable_lines.h"
#include "interface/screens/notes/tests/notes_fixture.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::notes::testing {
namespace {

// Each case pairs a note with the text the sheet should start from. A usable text wins over the
// transcript; a blank one, or one that is not a string, falls through to it, and a transcript that
// is neither a map with a text nor a list gives an empty result.
TEST(NoteOriginalText, TakesTheTextElseTheTranscript) {
  struct Case {
    const char* what;
    Value::Map note;
    std::string text;
  };
  // Only two of the six entries count. The blank text, the bare string, the number and the map
  // without a text are skipped without leaving empty lines, which gives "First\nSecond".
  const Value segments =
      Value::list({Value::map({{"text", "First"}}), Value::map({{"text", "  "}}), "not a map",
                   Value::map({{"text", 5}}), Value::map({{"speaker", "spk-1"}}),
                   Value::map({{"text", "Second"}})});
  const Case cases[] = {
      {"text", {{"text", "Typed"}, {"transcript", Value::map({{"text", "heard"}})}}, "Typed"},
      {"blank text, transcript map",
       {{"text", "  \n"}, {"transcript", Value::map({{"text", "heard"}})}},
       "heard"},
      {"transcript map without text", {{"transcript", Value::map({{"words", 3}})}}, ""},
      {"transcript list", {{"text", ""}, {"transcript", segments}}, "First\nSecond"},
      {"text not a text",
       {{"text", 7}, {"transcript", Value::list({Value::map({{"text", "a"}})})}},
       "a"},
      {"transcript a text", {{"transcript", "heard"}}, ""},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(noteOriginalText(c.note), c.text);
  }
}

// Walks through the rule as a table. The presence of a local transcript switches the rule: without
// it the source flag decides, with it the source no longer matters, as the "decisions" case shows
// by running with no source but a summary. A run in progress blocks its key in either branch.
TEST(CanRunTemplate, FollowsTheSourceTheTranscriptAndTheSummary) {
  struct Case {
    TemplateInputs inputs;
    bool runs;
  };
  // Gives the six flags names, since a row of bare booleans is easy to misread. Their order after
  // the key is running, source, local transcript, summary, local recording, summaries available.
  auto in = [](std::string key, bool running, bool source, bool transcript, bool summary,
               bool recording, bool available) {
    return TemplateInputs{std::move(key), running,   source,   transcript,
                          summary,        recording, available};
  };
  const Case cases[] = {
      // Without a local transcript: the source decides, for every key.
      {in("summary", false, true, false, false, false, false), true},
      {in("outline", false, true, false, false, false, false), true},
      {in("todo", false, false, false, true, true, true), false},
      // A run of the same key in progress.
      {in("todo", true, true, false, false, false, false), false},
      // With a local transcript: the other keys want a summary...
      {in("todo", false, true, true, false, true, true), false},
      {in("decisions", false, false, true, true, false, false), true},
      // ...and the summary wants the local recording and available summaries.
      {in("summary", false, true, true, true, true, true), true},
      {in("summary", false, true, true, false, false, true), false},
      {in("summary", false, true, true, false, true, false), false},
      {in("summary", true, true, true, false, true, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs.key + (c.inputs.running ? " running" : "") +
                 (c.inputs.hasLocalTranscript ? " transcript" : ""));
    EXPECT_EQ(canRunTemplate(c.inputs), c.runs);
  }
}

class NoteSheetTest : public NotesDevice {
 protected:
  // A dialog over the note, shown; waits for its first load.
  NoteDialog* open(const std::string& id, bool readOnly = false) {
    // The new dialog is built before the assignment destroys a previous one, so for a moment two
    // can exist when a test opens twice.
    dialog = std::make_unique<NoteDialog>(*device.state, id, ui::state::KnowledgeScope::device(),
                                          readOnly, recorded.services);
    dialog->show();
    // A non-fatal check, because a fatal one can only be used in a function that returns void. A
    // load that never ends therefore shows up here as a failure, and the test continues.
    EXPECT_TRUE(spinUntil([this] { return !dialog->sheet()->loading(); }));
    return dialog.get();
  }
  NoteSheet& sheet() { return *dialog->sheet(); }
  // Runs the close to its end and then lets queued events pass, so that the dialog's visibility
  // and the store can be read straight afterwards. It does not promise that the dialog has closed:
  // a refused save leaves it open.
  void closeAndWait() {
    run(sheet().close());
    settle();
  }

  RecordedServices recorded{*device.state};
  // Declared after `recorded` so that it is destroyed first, while the services it was given still
  // have their recorder.
  std::unique_ptr<NoteDialog> dialog;
};

TEST_F(NoteSheetTest, ATypedNoteLoadsIntoTheEditorAndCloseSavesTheEdit) {
  save("n1", {{"title", "Groceries"}, {"text", "Buy milk"}});
  open("n1");
  EXPECT_FALSE(sheet().loadFailed());
  EXPECT_EQ(sheet().text().toStdString(), "Buy milk");
  EXPECT_EQ(textOf(shown(&sheet(), "note-title")), "Groceries");
  ASSERT_NE(shown(&sheet(), "note-source-editor"), nullptr);
  ASSERT_NE(shown(&sheet(), "note-classification"), nullptr);
  ASSERT_NE(shown(&sheet(), "note-template-summary"), nullptr);

  // Copy puts the editor's text on the clipboard.
  auto* copy = shown<QAbstractButton>(&sheet(), "note-copy");
  ASSERT_NE(copy, nullptr);
  copy->click();
  // The copied text is read from the recorder, so the test does not depend on the system
  // clipboard.
  EXPECT_EQ(recorded.copied, std::vector<std::string>{"Buy milk"});

  sheet().editor()->setPlainText("Buy oat milk");
  EXPECT_TRUE(sheet().dirty());
  closeAndWait();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The dialog's result alone would not prove the save; the text is read back from the store.
  EXPECT_EQ(storedText("n1"), "Buy oat milk");
}

TEST_F(NoteSheetTest, NotificationsReloadButKeepWhatTheUserTypes) {
  save("n1", {{"title", "Before"}, {"text", "stored"}});
  open("n1");
  dialog->activateWindow();
  // The editor gets the focus and unsaved text before the note changes underneath, the situation
  // in which a reload could overwrite what is being typed.
  sheet().editor()->setFocus();
  settle();
  sheet().editor()->setPlainText("typing");
  // Another device renamed the note meanwhile; a burst of notifications loads it once.
  save("n1", {{"title", "After"}, {"text", "stored elsewhere"}});
  const std::uint64_t before = sheet().generation();
  for (int i = 0; i < 5; ++i) device.state->noteActions()->announce();
  ASSERT_TRUE(spinUntil([this] { return textOf(shown(&sheet(), "note-title")) == "After"; }));
  // Five separate loads would give before + 5; exactly one more shows that the announcements were
  // merged.
  EXPECT_EQ(sheet().generation(), before + 1);
  EXPECT_EQ(sheet().text().toStdString(), "typing");
  // The typed text must not have been written either: a reload updates the title around the editor
  // but saves nothing.
  EXPECT_EQ(storedText("n1"), "stored elsewhere");
}

TEST_F(NoteSheetTest, ATranscriptOnlyNoteShowsItsSegmentsAndClosingUneditedSavesNothing) {
  save("n1", {{"text", "  "},
              {"transcript", Value::list({segment("Hello"), segment(" "), segment("there")})}});
  // The modification time serves as a witness for writes: if closing saved anything, it could move
  // even when the text happened to match.
  const std::int64_t before = stored("n1")->at("updated_at").asInt();
  open("n1");
  // The blank segment between the two is left out, so there is no empty line in the middle.
  EXPECT_EQ(sheet().text().toStdString(), "Hello\nthere");
  // No title: the fallback.
  EXPECT_EQ(textOf(shown(&sheet(), "note-title")),
            ui::state::settingsCopyOf(device.state->readinessPart()).text("tpl_original"));
  closeAndWait();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(stored("n1")->at("updated_at").asInt(), before);
  // The stored text is still the two blanks. Had the close treated the text derived from the
  // transcript as an edit, "Hello\nthere" would now stand here.
  EXPECT_EQ(storedText("n1"), "  ");
}

TEST_F(NoteSheetTest, AMissingNoteFailsWithRetryAndARetryAfterItWasSavedShowsIt) {
  // Nothing has been stored under this id yet, so the first load finds no note. The retry must
  // read the store again instead of repeating the first answer.
  open("later");
  EXPECT_TRUE(sheet().loadFailed());
  EXPECT_EQ(textOf(shown(&sheet(), "note-load-failed")),
            ui::state::settingsCopyOf(device.state->readinessPart()).text("note_load_failed"));
  auto* retry = shown<QAbstractButton>(&sheet(), "note-retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->isEnabled());
  save("later", {{"text", "Now here"}});
  retry->click();
  ASSERT_TRUE(spinUntil([this] { return !sheet().loading(); }));
  EXPECT_FALSE(sheet().loadFailed());
  EXPECT_EQ(sheet().text().toStdString(), "Now here");
}

TEST_F(NoteSheetTest, ANoteOfAnotherRecordingAccountExpiresWithoutReadingItsTranscript) {
  save("m1",
       {{"origin", "meeting"},
        {"meta", Value::map({{"extra", Value::map({{"recording_account", "someone-else"}})}})}});
  int transcriptReads = 0;
  // Counts the reads instead of answering with a transcript. Zero reads at the end shows that the
  // account is compared before the recording is asked for, not merely that the result was hidden.
  recorded.services.recordingOperation = [&transcriptReads](native::StoreRequest) {
    ++transcriptReads;
    return []() -> QCoro::Task<Value::Map> { co_return Value::Map{}; }();
  };
  open("m1");
  EXPECT_TRUE(sheet().expired());
  EXPECT_TRUE(sheet().loadFailed());
  EXPECT_EQ(transcriptReads, 0);
  auto* retry = shown<QAbstractButton>(&sheet(), "note-retry");
  ASSERT_NE(retry, nullptr);
  // The button is the one a missing note shows, but disabled: here the sheet has expired, so it
  // offers no new attempt.
  EXPECT_FALSE(retry->isEnabled());
  EXPECT_EQ(shown(&sheet(), "note-copy"), nullptr);
  // Closing an expired sheet saves nothing and closes at once.
  closeAndWait();
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(NoteSheetTest, SigningInWhileOpenExpiresTheSheetAndItsEditIsNotSaved) {
  save("n1", {{"text", "Device note"}});
  open("n1");
  ASSERT_FALSE(sheet().loadFailed());
  sheet().editor()->setPlainText("Edited");
  // The sheet was opened while nobody was signed in; the sign-in changes the account under it,
  // which expires it although the note itself is unchanged.
  device.signIn();
  settle();
  EXPECT_TRUE(sheet().expired());
  EXPECT_TRUE(sheet().text().isEmpty());
  closeAndWait();
  EXPECT_FALSE(dialog->isVisible());
  // By now the editor is empty and had held "Edited". Neither may reach the store, so the close of
  // an expired sheet has to skip the save even though the user had typed.
  EXPECT_EQ(storedText("n1"), "Device note");
}

// Two loads overlap and answer in reverse order. The first read waits at a gate, the second goes
// through and is shown, and only then does the first deliver its older note, which must be
// ignored.
TEST_F(NoteSheetTest, AnOlderLoadThatAnswersLastChangesNothing) {
  save("n1", {{"title", "Fresh"}, {"text", "fresh text"}});
  // The first read is held back and then answers an older note.
  auto held = std::make_shared<bool>(true);
  auto reads = std::make_shared<int>(0);
  // Copied out before the replacement below is assigned, so that later reads can still reach the
  // original function.
  auto real = recorded.services.getNote;
  recorded.services.getNote = [held, reads, real](std::string id) {
    // Only the first call is held back; the counter rises on every call, so the reload and
    // anything after it read the real store.
    if ((*reads)++ > 0) return real(std::move(id));
    // The gate and the id are parameters, not captures, because the coroutine outlives the
    // temporary lambda that starts it.
    return [](std::shared_ptr<bool> gate,
              std::string noteId) -> QCoro::Task<std::optional<Value::Map>> {
      while (*gate) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
      co_return Value::Map{{"id", noteId}, {"title", "Stale"}, {"text", "stale text"}};
    }(held, id);
  };
  // Built by hand instead of through open, which waits for loading to end and would wait in vain
  // while the first read is held.
  dialog = std::make_unique<NoteDialog>(*device.state, "n1", ui::state::KnowledgeScope::device(),
                                        false, recorded.services);
  dialog->show();
  settle();
  ASSERT_TRUE(sheet().loading());
  sheet().reload();
  ASSERT_TRUE(spinUntil([this] { return !sheet().loading(); }));
  EXPECT_EQ(textOf(shown(&sheet(), "note-title")), "Fresh");
  *held = false;
  settle();
  // The held read polls its gate every 5 milliseconds, so 30 give it time to wake and answer.
  // Without the wait the checks below could pass before the stale note had even arrived.
  QTest::qWait(30);
  EXPECT_EQ(textOf(shown(&sheet(), "note-title")), "Fresh");
  EXPECT_EQ(sheet().text().toStdString(), "fresh text");
}

TEST_F(NoteSheetTest, TypingDuringTheClosingSaveSavesTheNewerTextThenCloses) {
  save("n1", {{"text", "one"}});
  open("n1");
  sheet().editor()->setPlainText("two");
  // Started but not awaited, which leaves room to change the text while the close is still under
  // way.
  auto closing = ui::state::testing::start(sheet().close());
  // The save is waiting for the store; the user types on.
  sheet().editor()->setPlainText("three");
  ASSERT_TRUE(spinUntil([&] { return closing->settled; }));
  settle();
  EXPECT_FALSE(dialog->isVisible());
  // Saving only the text present when the close began would leave "two" here; the close has to
  // notice the newer text and save once more before the dialog goes.
  EXPECT_EQ(storedText("n1"), "three");
}

TEST_F(NoteSheetTest, ARefusedSaveKeepsTheSheetOnceThenOffersToDiscard) {
  save("n1", {{"text", "one"}});
  open("n1");
  sheet().editor()->setPlainText("two");
  // Makes the store refuse the named operation until the list is cleared, so the same sheet can
  // meet a refusal and later a success.
  device.failing->failing = {"saveNote"};
  closeAndWait();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(sheet().saveFailed());
  EXPECT_EQ(sheet().text().toStdString(), "two");
  auto* line = shown(&sheet(), "note-save-failed");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(textOf(line),
            ui::state::settingsCopyOf(device.state->readinessPart()).text("content_save_failed"));
  // The first refusal only shows the failure line. The question belongs to the next close, when
  // the user has already seen that the save failed.
  EXPECT_EQ(recorded.discardQuestions, 0);

  // Keep editing: the sheet stays.
  recorded.discardAnswer = false;
  closeAndWait();
  EXPECT_EQ(recorded.discardQuestions, 1);
  EXPECT_TRUE(dialog->isVisible());

  // The store takes writes again: a close saves and closes without asking.
  device.failing->failing.clear();
  closeAndWait();
  EXPECT_FALSE(dialog->isVisible());
  // Still 1: the third close tries the save first and, as it succeeds, has no reason to ask, even
  // though the earlier attempts failed.
  EXPECT_EQ(recorded.discardQuestions, 1);
  EXPECT_EQ(storedText("n1"), "two");
}

TEST_F(NoteSheetTest, DiscardClosesWithoutSaving) {
  save("n1", {{"text", "one"}});
  open("n1");
  sheet().editor()->setPlainText("two");
  device.failing->failing = {"saveNote"};
  closeAndWait();
  // The first close meets the refusal and stays; this second one is refused too, asks and gets the
  // recorder's preset answer, which discards.
  closeAndWait();
  EXPECT_EQ(recorded.discardQuestions, 1);
  EXPECT_FALSE(dialog->isVisible());
  // Writes are allowed again before the dialog is destroyed, so a late save of "two" during its
  // destruction would succeed and be caught by the last check.
  device.failing->failing.clear();
  dialog.reset();
  settle();
  EXPECT_EQ(storedText("n1"), "one");
}

TEST_F(NoteSheetTest, EscapeRunsTheSameCloseAsTheButton) {
  save("n1", {{"text", "one"}});
  open("n1");
  sheet().editor()->setPlainText("via escape");
  // Sent to the dialog itself. The default handling of Escape in a QDialog closes it without
  // saving, so the stored text below shows that the key goes through the sheet's own close.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([this] { return !dialog->isVisible(); }));
  settle();
  EXPECT_EQ(storedText("n1"), "via escape");
}

TEST_F(NoteSheetTest, AReadOnlySheetClosesAtOnceAndOffersNoEdit) {
  save("m1", {{"origin", "meeting"},
              {"title", "Review"},
              {"text", "what was said"},
              {"fields", Value::map({{"summary", "Short"},
                                     {"todo", Value::list({"Send deck"})},
                                     {"decisions", Value::list({"Ship"})}})}});
  open("m1", true);
  ASSERT_FALSE(sheet().loadFailed());
  // None of the controls that change, share or regenerate the note may exist as shown widgets;
  // being disabled would not be enough for this check.
  for (const char* control : {"note-classification", "note-template-summary", "note-recordings",
                              "note-share-summary", "note-source-editor"}) {
    SCOPED_TRACE(control);
    EXPECT_EQ(shown(&sheet(), control), nullptr);
  }
  // The lines show but cannot be edited, the marks cannot be toggled.
  EditableLines* todo = sheet().lines("todo");
  ASSERT_NE(todo, nullptr);
  // Calling start directly skips the missing controls and tests that the lines themselves refuse
  // to edit.
  todo->start(0);
  EXPECT_FALSE(todo->editing());
  auto* check = shown<QAbstractButton>(&sheet(), "line-check-todo-0");
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->isEnabled());
  sheet().setSourceOpen(true);
  // The source is still readable, but in a plain text widget under another name than the editor
  // checked above.
  EXPECT_EQ(textOf(shown(&sheet(), "note-source-text")), "what was said");
  const std::int64_t before = stored("m1")->at("updated_at").asInt();
  closeAndWait();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(stored("m1")->at("updated_at").asInt(), before);
}

TEST_F(NoteSheetTest, ARecordingNoteShowsItsTranscriptAndSpeakerRow) {
  save("m1", {{"origin", "meeting"}, {"title", "Standup"}, {"text", "Typed during the call"}});
  std::vector<native::StoreRequest> requests;
  // Keeps each request for the checks below and answers with a finished transcript whose list
  // holds a stray number, which must be skipped like any entry that is not a map.
  recorded.services.recordingOperation = [&requests](native::StoreRequest request) {
    requests.push_back(request);
    return []() -> QCoro::Task<Value::Map> {
      co_return Value::Map{
          {"transcript",
           Value::map({{"done", true},
                       {"segments", Value::list({Value::map({{"text", "We agreed."}}), 3,
                                                 Value::map({{"text", "Next week."}})})}})}};
    }();
  };
  open("m1");
  ASSERT_FALSE(sheet().loadFailed());
  // One load asks for the transcript once; the three checks that follow pin down the operation,
  // the note and the scope it is asked for.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(*requests[0].find("op"), Value("recording_local_transcript_get"));
  EXPECT_EQ(*requests[0].find("note_id"), Value("m1"));
  EXPECT_EQ(*requests[0].find("scope"), ui::state::KnowledgeScope::device().toJson());
  EXPECT_EQ(sheet().localTranscript(), std::optional<std::string>("We agreed.\nNext week."));
  EXPECT_EQ(sheet().speakers().status, "ready");
  EXPECT_NE(shown(&sheet(), "note-speakers"), nullptr);
  // The source section is closed at first, then shows the transcript, not the editor.
  EXPECT_EQ(shown(&sheet(), "note-local-transcript"), nullptr);
  sheet().setSourceOpen(true);
  EXPECT_EQ(textOf(shown(&sheet(), "note-local-transcript")), "We agreed.\nNext week.");
  // The typed text of the note is not offered for editing here, since the transcript takes the
  // place of the editor in the source section.
  EXPECT_EQ(shown(&sheet(), "note-source-editor"), nullptr);
  // Without recording summaries in this state (no recording controller) a transcribed
  // meeting offers no summary and no sign-in prompt for one; the relay's templates stay.
  EXPECT_EQ(shown(&sheet(), "note-template-summary"), nullptr);
  EXPECT_EQ(shown(&sheet(), "note-summary-unavailable"), nullptr);
  EXPECT_NE(shown(&sheet(), "note-template-todo"), nullptr);
}

TEST_F(NoteSheetTest, ABuildOffersOnlyTheTemplatesItCanRun) {
  save("n1", {{"text", "Minutes of the call"}});
  struct Case {
    const char* name;
    std::function<void()> build;
    bool offered;
  };
  // The cases run on one device, and each changes it for those after it, so the untouched setup
  // has to come first.
  const Case cases[] = {
      {"relay and sign-in", [] {}, true},
      {"no templates at all", [this] { device.state->attached().templates = nullptr; }, false},
      {"no relay address",
       [this] {
         cloud = std::make_unique<templates::CloudTemplates>(*device.facade, std::string());
         cloud->attach(*device.state, *device.flows, device.notes.get());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.build();
    // A fresh dialog for every case, as the test is about what a sheet offers when it is built,
    // not about a change while it is open.
    open("n1");
    for (const char* name : {"note-template-summary", "note-template-todo",
                             "note-template-decisions", "note-template-outline"}) {
      EXPECT_EQ(shown(&sheet(), name) != nullptr, c.offered) << name;
    }
    closeAndWait();
  }
}

TEST_F(NoteSheetTest, ARunningTemplateDisablesOnlyItsButtonAndAFailureShowsBelow) {
  save("n1", {{"text", "Minutes of the call"}});
  open("n1");
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(device.state->readinessPart());
  // Marks the run in the shared state without starting a real one; the sheet learns of it by
  // notification, hence the wait that follows.
  ASSERT_TRUE(device.state->templateRuns().begin("n1", "todo"));
  ASSERT_TRUE(spinUntil([&] {
    auto* todo = shown<QAbstractButton>(&sheet(), "note-template-todo");
    // The null test matters because the button may be missing for a moment while the sheet
    // rebuilds; the wait then simply tries again.
    return todo != nullptr && textOf(todo) == copy.text("tpl_running");
  }));
  EXPECT_FALSE(shown<QAbstractButton>(&sheet(), "note-template-todo")->isEnabled());
  for (const char* other :
       {"note-template-summary", "note-template-decisions", "note-template-outline"}) {
    SCOPED_TRACE(other);
    EXPECT_TRUE(shown<QAbstractButton>(&sheet(), other)->isEnabled());
  }
  EXPECT_EQ(shown(&sheet(), "note-template-failure"), nullptr);

  struct Case {
    const char* code;
    const char* text;
  };
  // Both quota codes lead to the same text, while "http_500" shows the general failure text.
  for (const Case& c : {Case{"daily_quota", "tpl_quota"}, Case{"device_quota", "tpl_quota"},
                        Case{"http_500", "tpl_failed"}}) {
    SCOPED_TRACE(c.code);
    device.state->templateRuns().begin("n1", "outline");
    // The failure is recorded for the note without a template key, between begin and end of the
    // run, so the sheet has a single failure line and not one per button.
    device.state->templateRuns().recordFailure("n1", c.code);
    device.state->templateRuns().end("n1", "outline");
    ASSERT_TRUE(spinUntil(
        [&] { return textOf(shown(&sheet(), "note-template-failure")) == copy.text(c.text); }));
  }
}

TEST_F(NoteSheetTest, AFailingTranscriptReadKeepsWhatTheSheetShows) {
  save("m1", {{"origin", "meeting"}, {"text", "Typed during the call"}});
  bool fail = false;
  recorded.services.recordingOperation = [&fail](native::StoreRequest) {
    return [](bool failing) -> QCoro::Task<Value::Map> {
      // Thrown inside the coroutine, so it surfaces where the sheet awaits the answer and not at
      // the call of the service.
      if (failing) throw std::runtime_error("store gone");
      co_return Value::Map{{"transcript", Value::map({{"text", "Kept"}})}};
    }(fail);
  };
  open("m1");
  ASSERT_EQ(sheet().localTranscript(), std::optional<std::string>("Kept"));
  fail = true;
  sheet().reload();
  ASSERT_TRUE(spinUntil([this] { return !sheet().loading(); }));
  // The note itself was read without trouble, so a failing transcript read does not count as a
  // failed load, and the transcript from the first load stays in place.
  EXPECT_FALSE(sheet().loadFailed());
  EXPECT_EQ(sheet().localTranscript(), std::optional<std::string>("Kept"));
}

class FollowUpPlacement : public NotesDevice {};

TEST_F(FollowUpPlacement, BelowTheBodyAt839AndBesideItAt840) {
  save("m1", {{"origin", "meeting"},
              {"title", "Planning"},
              {"fields", Value::map({{"decisions", Value::list({"Ship in May"})},
                                     {"todo", Value::list({"Send deck"})}})}});
  RecordedServices recorded(*device.state);
  // A bare sheet without its dialog, so that resize sets exactly the width that decides the
  // placement.
  NoteSheet sheet(*device.state, "m1", ui::state::KnowledgeScope::device(), false,
                  recorded.services);
  sheet.resize(839, 600);
  sheet.show();
  ASSERT_TRUE(spinUntil([&] { return !sheet.loading(); }));
  ASSERT_TRUE(sheet.followUpShown());
  auto placement = [&sheet]() -> std::string {
    QWidget* panel = shown(&sheet, "follow-up");
    if (panel == nullptr) return "none";
    // Climbs from the panel towards the window and stops at the first ancestor with a known name,
    // so the test depends on where the panel sits in the widget tree and not on its coordinates.
    for (QWidget* up = panel; up != nullptr; up = up->parentWidget()) {
      if (up->objectName() == "note-follow-up-column") return "beside";
      if (up->objectName() == "note-body") return "below";
    }
    return "elsewhere";
  };
  EXPECT_EQ(placement(), "below");
  sheet.resize(840, 600);
  settle();
  EXPECT_EQ(placement(), "beside");
  // Going back below the limit shows that the panel moves in both directions and is not merely
  // placed once.
  sheet.resize(839, 600);
  settle();
  EXPECT_EQ(placement(), "below");

  // The panel's texts and its mail address.
  EXPECT_EQ(textOf(shown(&sheet, "follow-up-body")), "Hi all,\n\nShip in May\n\nSend deck");
  auto* copy = shown<QAbstractButton>(&sheet, "follow-up-copy");
  ASSERT_NE(copy, nullptr);
  copy->click();
  EXPECT_EQ(recorded.copied, std::vector<std::string>{"Hi all,\n\nShip in May\n\nSend deck"});
}

TEST_F(FollowUpPlacement, AttendeesNamedByAnAddressBecomeRecipients) {
  save("m1", {{"origin", "meeting"},
              {"title", "Q&A"},
              {"fields", Value::map({{"decisions", Value::list({"Ship"})}})}});
  // Two people on the note: one named by a mail address, one by a plain name.
  ui::state::KnowledgeRepository repository = device.state->knowledge().repository();
  std::vector<Value> people;
  for (const char* name : {"Ada Lovelace", " ada@example.com "}) {
    // An empty id and an expected revision of 0 create a new person; the id the store gives it is
    // read from the answer and put on the note.
    Value::Map entity{{"entity", Value::map({{"id", ""}, {"kind", "person"}, {"name", name}})},
                      {"expected_revision", 0}};
    const auto made = run(repository.execute("entity_upsert", entity));
    ASSERT_TRUE(made.ok()) << made.failure();
    people.push_back(Value::map(
        {{"entity_id", made.value->at("entity").asMap().at("id")}, {"role", "internal"}}));
  }
  const auto patched = run(repository.patch("m1", 0, {{"people", Value(Value::List(people))}}));
  ASSERT_TRUE(patched.ok()) << patched.failure();

  RecordedServices recorded(*device.state);
  NoteSheet sheet(*device.state, "m1", ui::state::KnowledgeScope::device(), false,
                  recorded.services);
  sheet.resize(700, 900);
  sheet.show();
  // Waits for the names and not for the end of loading, because the attendees are what the rest of
  // the test needs.
  ASSERT_TRUE(spinUntil([&] { return sheet.attendees().size() == 2u; }));
  EXPECT_EQ(sheet.attendees(), (std::vector<std::string>{"Ada Lovelace", " ada@example.com "}));
  QWidget* to = shown(&sheet, "follow-up-to");
  ASSERT_NE(to, nullptr);
  auto texts = to->findChildren<QWidget*>();
  bool listed = false;
  // The two spaces after the comma are intended: one belongs to the separator, the other to the
  // second name, which is shown as it was stored.
  for (QWidget* text : texts) listed = listed || textOf(text) == "Ada Lovelace,  ada@example.com ";
  EXPECT_TRUE(listed);

  // Forgets the calls made so far, so the first "openMail" found below is the one from this click.
  device.native.clearCalls();
  auto* openMail = shown<QAbstractButton>(&sheet, "follow-up-open-mail");
  ASSERT_NE(openMail, nullptr);
  openMail->click();
  ASSERT_TRUE(spinUntil([&] { return !device.native.callsOf("openMail").empty(); }));
  // Only the person whose name is a mail address becomes a recipient, with the outer spaces
  // trimmed. The "&" of the title is written as %26, since a bare one would end the subject and
  // start a new field, and each line break of the body becomes %0D%0A.
  EXPECT_EQ(device.native.callsOf("openMail").front(),
            Value::map({{"url",
                         "mailto:ada%40example.com?subject=Q%26A%20%C2%B7%20decisions%20and%"
                         "20to-dos&body=Hi%20all%2C%0D%0A%0D%0AShip"}}));
}

TEST_F(FollowUpPlacement, TheDialogWidensWhileAPanelShows) {
  save("m1",
       {{"origin", "meeting"}, {"fields", Value::map({{"decisions", Value::list({"Ship"})}})}});
  save("n1", {{"text", "typed"}, {"fields", Value::map({{"decisions", Value::list({"Ship"})}})}});
  RecordedServices recorded(*device.state);
  // Both notes carry the same decision, but only m1 is saved as a meeting. The typed note gets no
  // panel, so its dialog keeps the narrow limit of 680 instead of 1040, while the height limit is
  // the same for both.
  for (const auto& [id, wide] : {std::pair{"m1", true}, std::pair{"n1", false}}) {
    SCOPED_TRACE(id);
    NoteDialog dialog(*device.state, id, ui::state::KnowledgeScope::device(), false,
                      recorded.services);
    dialog.show();
    ASSERT_TRUE(spinUntil([&] { return !dialog.sheet()->loading(); }));
    settle();
    EXPECT_EQ(dialog.wide(), wide);
    EXPECT_EQ(dialog.maximumWidth(), wide ? 1040 : 680);
    EXPECT_EQ(dialog.maximumHeight(), 680);
  }
}

}  // namespace
}  // namespace quendrile::screens::notes::testing
