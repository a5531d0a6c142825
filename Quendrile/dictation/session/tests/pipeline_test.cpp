// The pipeline from recognised text to insertion: route, clean-up, snippet, polish,
// insertion outcome and the records each result leaves, as one table; then the spoken
// undo command, application switches, cancels in flight and what the owner sees.
#include <utility>

#include "Quendrile/dictation/session/tests/session_fixture.h"

namespace quendrile::dictation::testing {
namespace {

using Expansion = DictationSession::SnippetExpansion;
using Edit = std::pair<std::string, std::string>;  // local, polished

// Turns the session's record into a plain pair, so a table row can spell the expected edit as a
// literal and compare it with ==. No record stays nullopt, which keeps "nothing was recorded"
// apart from an edit whose two texts happen to be empty.
std::optional<Edit> editOf(const std::optional<PolishEdit>& edit) {
  if (!edit) return std::nullopt;
  return Edit{edit->local, edit->polished};
}

// One row: the script given to the doubles first, then what the session must report. The rows use
// designated initialisers, which C++ accepts only in declaration order, so a field moved or
// inserted here must keep its place in the rows too. The defaults describe a plain local run in
// which nothing is recorded, so a row names just what differs from that.
struct PipelineCase {
  const char* name{};
  // Script.
  std::optional<std::optional<std::string>> stream{};  // absent: no streamer
  // May carry outer white space: "  hello world \n" has to end up as "hello world", and a text of
  // white space alone ends in idle with no insertion.
  std::string recognised{};
  // What the recogniser reports as the language it detected. It counts just when the recogniser
  // runs: the cloud row sets "ko" here and still expects the tools to be given "en".
  std::optional<std::string> resolvedLanguage{};
  ProcessingMode mode = ProcessingMode::exact_clean;
  // Looked up by the exact text the cleaner receives. With {"um hello", "Hello."} the input "um
  // hello" becomes "Hello.", while a text that is not a key comes back as it was and so leaves no
  // clean-up edit.
  std::map<std::string, std::string> cleanups{};  // cleaner answers; others unchanged
  std::optional<std::string> cleanerError{};
  // An error ends the run as failed with this message, and the reason below travels with it into
  // the failed state. Both rows that set it also expect the dictation to be kept for a retry.
  std::optional<std::string> recognizerError{};
  std::string recognizerReason{};
  // Two levels with different meanings: the outer one says whether the hook is installed, the
  // inner one what it answers. std::optional<Expansion>() fills the outer level with an empty
  // answer, "asked and found nothing"; leaving the field out means there is no expander to ask.
  std::optional<std::optional<Expansion>> snippet{};   // absent: no expander
  // Nested like the snippet field, and the difference shows in the result. In polish mode no
  // function gives degradedNoPath with no call, an empty answer gives degradedFailed after one
  // call, and "\n" gives degradedBlank after one call. In all three the cleaned text "hello" is
  // inserted.
  std::optional<std::optional<std::string>> polish{};  // absent: no polish function
  // When absent nothing is queued and the inserter double gives its usual answer, which the rows
  // expect to be inserted(). A failed outcome still leads to a finished state that carries the
  // failure, not to a failed one.
  std::optional<InsertionOutcome> outcome{};
  // Expected.
  DictationRoute route{};
  SessionState state{};
  PolishOutcome polishOutcome = PolishOutcome::notRequested;
  // The step from cleaned text to final text, made by polish or by a snippet. In the snippet row
  // it goes from "My address." to the expansion, though polish was not called.
  std::optional<Edit> edit{};
  // Expected when clean-up or polish changed the words outside verbatim mode. A fired snippet
  // leaves it empty even though clean-up had turned "my address" into "My address.", and so does a
  // verbatim run that gained a full stop.
  std::optional<std::string> raw{};
  // The step from recognised to cleaned text, separate from the polish edit. When both change
  // something both are kept: "um so hello there" to "So hello there." here, then "So hello there."
  // to " Hello there! " in the other.
  std::optional<Edit> cleanup{};
  bool recognizerCalled = true;
  int polishCalls = 0;
  std::string toolLanguage = "en";  // language given to cleaner, expander and polish
  // Ids of the rules behind an expansion, in the order given and with negative ids allowed, as in
  // {7, -9}. An expansion that names no rule counts as no match: its text is dropped and polish
  // goes ahead.
  std::vector<std::int64_t> fired{};
  // Compared with canRetry(). The rows expect true after a recogniser or cleaner error, and false
  // after a failed insertion, because that run finished.
  bool retained = false;
};

// Builds the table once, on the first call, and hands out a reference to it. Row names end up as
// test names, so two rows must still differ after every character other than a letter or digit has
// become an underscore; GoogleTest rejects duplicate names.
const std::vector<PipelineCase>& cases() {
  using S = SessionState;
  const auto ok = InsertionOutcome::inserted();
  static const std::vector<PipelineCase> table = {
      {.name = "local text, unchanged by clean-up",
       .recognised = "  hello world \n",
       .route = DictationRoute::local,
       .state = S::finished("hello world", ok)},
      {.name = "clean-up changes the text",
       .recognised = "um hello",
       .cleanups = {{"um hello", "Hello."}},
       .route = DictationRoute::local,
       .state = S::finished("Hello.", ok),
       .raw = "um hello",
       .cleanup = Edit{"um hello", "Hello."}},
      {.name = "cloud text skips the local recogniser and its language",
       .stream = std::optional<std::string>(" \tcloud words \n"),
       .recognised = "local words",
       .resolvedLanguage = "ko",
       .route = DictationRoute::cloud,
       .state = S::finished("cloud words", ok),
       .recognizerCalled = false},
      {.name = "blank cloud text falls back to the local recogniser",
       .stream = std::optional<std::string>("  "),
       .recognised = "local words",
       .route = DictationRoute::localFallback,
       .state = S::finished("local words", ok)},
      {.name = "no cloud text in time falls back",
       .stream = std::optional<std::string>(),
       .recognised = "local words",
       .route = DictationRoute::localFallback,
       .state = S::finished("local words", ok)},
      {.name = "the recogniser's detected language reaches the tools",
       .recognised = "안녕하세요",
       .resolvedLanguage = "ko",
       .mode = ProcessingMode::polish,
       .polish = std::optional<std::string>("안녕하세요!"),
       .route = DictationRoute::local,
       .state = S::finished("안녕하세요!", ok),
       .polishOutcome = PolishOutcome::applied,
       .edit = Edit{"안녕하세요", "안녕하세요!"},
       .raw = "안녕하세요",
       .polishCalls = 1,
       .toolLanguage = "ko"},
      {.name = "verbatim keeps no raw text or clean-up edit",
       .recognised = "um hello",
       .mode = ProcessingMode::verbatim,
       .cleanups = {{"um hello", "um hello."}},
       .polish = std::optional<std::string>("never"),
       .route = DictationRoute::local,
       .state = S::finished("um hello.", ok)},
      {.name = "exact clean never asks polish",
       .recognised = "hello",
       .polish = std::optional<std::string>("Polished."),
       .route = DictationRoute::local,
       .state = S::finished("hello", ok)},
      {.name = "polish mode without a polish function",
       .recognised = "hello",
       .mode = ProcessingMode::polish,
       .route = DictationRoute::local,
       .state = S::finished("hello", ok),
       .polishOutcome = PolishOutcome::degradedNoPath},
      {.name = "polish answers nothing",
       .recognised = "hello",
       .mode = ProcessingMode::polish,
       .polish = std::optional<std::string>(),
       .route = DictationRoute::local,
       .state = S::finished("hello", ok),
       .polishOutcome = PolishOutcome::degradedFailed,
       .polishCalls = 1},
      {.name = "polish answers a line break",
       .recognised = "hello",
       .mode = ProcessingMode::polish,
       .polish = std::optional<std::string>("\n"),
       .route = DictationRoute::local,
       .state = S::finished("hello", ok),
       .polishOutcome = PolishOutcome::degradedBlank,
       .polishCalls = 1},
      {.name = "polish applied, inserted as given",
       .recognised = "um so hello there",
       .mode = ProcessingMode::polish,
       .cleanups = {{"um so hello there", "So hello there."}},
       .polish = std::optional<std::string>(" Hello there! "),
       .route = DictationRoute::local,
       .state = S::finished(" Hello there! ", ok),
       .polishOutcome = PolishOutcome::applied,
       .edit = Edit{"So hello there.", " Hello there! "},
       .raw = "um so hello there",
       .cleanup = Edit{"um so hello there", "So hello there."},
       .polishCalls = 1},
      {.name = "a snippet fires and skips polish",
       .recognised = "my address",
       .mode = ProcessingMode::polish,
       .cleanups = {{"my address", "My address."}},
       .snippet = std::optional<Expansion>(Expansion{"1 Main Street\n", {7, -9}}),
       .polish = std::optional<std::string>("never"),
       .route = DictationRoute::local,
       .state = S::finished("1 Main Street\n", ok),
       .polishOutcome = PolishOutcome::snippet,
       .edit = Edit{"My address.", "1 Main Street\n"},
       .fired = {7, -9}},
      {.name = "an expansion without fired rules is ignored",
       .recognised = "hello",
       .mode = ProcessingMode::polish,
       .snippet = std::optional<Expansion>(Expansion{"something else", {}}),
       .polish = std::optional<std::string>("Hello!"),
       .route = DictationRoute::local,
       .state = S::finished("Hello!", ok),
       .polishOutcome = PolishOutcome::applied,
       .edit = Edit{"hello", "Hello!"},
       .raw = "hello",
       .polishCalls = 1},
      {.name = "the expander finds nothing",
       .recognised = "hello",
       .snippet = std::optional<Expansion>(),
       .route = DictationRoute::local,
       .state = S::finished("hello", ok)},
      {.name = "nothing recognised",
       .recognised = " \n\t ",
       .route = DictationRoute::local,
       .state = S::idle()},
      {.name = "clean-up leaves nothing",
       .recognised = "um",
       .cleanups = {{"um", "  "}},
       .route = DictationRoute::local,
       .state = S::idle()},
      {.name = "recogniser error is retained for retry",
       .recognizerError = "transcription failed (code -3)",
       .route = DictationRoute::local,
       .state = S::failed("transcription failed (code -3)"),
       .retained = true},
      {.name = "an unfinished recognition fails with its reason, retained for retry",
       .recognizerError = "Recognition did not finish: it ran past its deadline of 42.0 s",
       .recognizerReason = "unfinished",
       .route = DictationRoute::local,
       .state = S::failed("Recognition did not finish: it ran past its deadline of 42.0 s",
                          "unfinished"),
       .retained = true},
      {.name = "cleaner error is retained for retry",
       .recognised = "hello",
       .cleanerError = "Cleanup failed: unknown",
       .route = DictationRoute::local,
       .state = S::failed("Cleanup failed: unknown"),
       .retained = true},
      {.name = "copied insertion",
       .recognised = "hello",
       .outcome = InsertionOutcome::copied(),
       .route = DictationRoute::local,
       .state = S::finished("hello", InsertionOutcome::copied())},
      {.name = "pasted insertion",
       .recognised = "hello",
       .outcome = InsertionOutcome::pasted(),
       .route = DictationRoute::local,
       .state = S::finished("hello", InsertionOutcome::pasted())},
      {.name = "failed insertion is still finished",
       .recognised = "hello",
       .outcome = InsertionOutcome::failed("clipboard-write-failed"),
       .route = DictationRoute::local,
       .state = S::finished("hello", InsertionOutcome::failed("clipboard-write-failed"))},
  };
  return table;
}

// GoogleTest constructs a new fixture for each row, so records, hooks and queued outcomes from one
// row cannot leak into the next.
class PipelineTable : public SessionFixture, public ::testing::WithParamInterface<PipelineCase> {};

// Scripts the doubles from the row, runs a single dictation and compares everything the session
// exposes afterwards. All hooks and answers are in place before begin(), so the whole run sees the
// same set-up.
TEST_P(PipelineTable, PublishesTheResultAndItsRecords) {
  const PipelineCase& c = GetParam();
  std::shared_ptr<fake::FakeStreamer> streamer;
  // Having a streamer at all decides the expected route. Without one it is local; with one, usable
  // text gives cloud, while blank or absent text gives localFallback and sends the sound to the
  // recogniser.
  if (c.stream) {
    streamer = std::make_shared<fake::FakeStreamer>();
    streamer->setFinalText(*c.stream);
    session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
  }
  recognizer->setAnswer(c.recognised);
  recognizer->setResolvedLanguage(c.resolvedLanguage);
  recognizer->setError(c.recognizerError, c.recognizerReason);
  // The lambda owns a copy of the row's map, so it depends on nothing in this function once the
  // cleaner holds it.
  cleaner->setTransform([map = c.cleanups](const std::string& text) {
    auto found = map.find(text);
    return found != map.end() ? found->second : text;
  });
  cleaner->setError(c.cleanerError);
  // Declared outside the branch because the hook appends to it by reference and the last checks
  // read it. It stays empty in rows without an expander, and those checks then have nothing to
  // compare.
  std::vector<std::string> expanderLanguages;
  if (c.snippet) {
    session->updateHooks([&](auto& hooks) {
      hooks.expandSnippet = [&, answer = *c.snippet](const std::string&, const std::string& lang) {
        expanderLanguages.push_back(lang);
        return answer;
      };
    });
  }
  // Created even when the row installs no polish hook, so the call count can be compared in every
  // row and must be 0 where polish has no business running, as in exact_clean, verbatim or after a
  // fired snippet.
  auto polish = std::make_shared<fake::FakePolishClient>();
  if (c.polish) {
    polish->setAnswer(*c.polish);
    session->updateHooks([&](auto& hooks) {
      hooks.polish = [polish](const std::string& text, const std::string& language) {
        return polish->polish(text, language);
      };
    });
  }
  if (c.outcome) inserter->queueOutcome(*c.outcome);
  session->setProcessing(c.mode);

  int completions = 0;
  session->begin();
  // The samples give the capture something to hand over; the words come from the scripted
  // recogniser or streamer, so their values do not affect the expected text.
  capture->deliver(std::vector<float>(800, 0.05f));
  session->end([&] { ++completions; });
  // end() does not wait for the result. The queued work has to be driven to its end here, or the
  // checks below would look at a dictation still being processed.
  pump();

  // Holds for idle and failed rows as well: whoever waits on end() is told once, however the run
  // turns out.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(session->state(), c.state);
  EXPECT_EQ(session->lastRoute(), c.route);
  EXPECT_EQ(session->lastPolish(), c.polishOutcome);
  EXPECT_EQ(editOf(session->lastEdit()), c.edit);
  EXPECT_EQ(session->lastRaw(), c.raw);
  EXPECT_EQ(editOf(session->lastCleanup()), c.cleanup);
  EXPECT_EQ(session->lastSnippetFired(), c.fired);
  EXPECT_EQ(session->canRetry(), c.retained);
  EXPECT_EQ(recognizer->calls().size(), c.recognizerCalled ? 1u : 0u);
  EXPECT_EQ(static_cast<int>(polish->calls().size()), c.polishCalls);

  const auto inserts = inserter->insertCalls();
  // A finished state and an insertion go together: one call with the very text the state carries,
  // also when the outcome is copied or failed. Idle and failed runs must not touch the application
  // or leave an insertion record.
  if (c.state.is(SessionState::Kind::finished)) {
    // Has to be an ASSERT, since inserts[0] is read next and would be out of range if nothing had
    // been inserted.
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].text, c.state.finishedPayload().text);
    ASSERT_TRUE(session->lastInsertion().has_value());
    EXPECT_EQ(session->lastInsertion()->text, c.state.finishedPayload().text);
    EXPECT_EQ(session->lastInsertion()->outcome, c.state.finishedPayload().outcome);
    EXPECT_EQ(session->lastInsertion()->app, "com.example.editor");
    EXPECT_EQ(session->lastInsertion()->at, now());
  } else {
    EXPECT_TRUE(inserts.empty());
    EXPECT_FALSE(session->lastInsertion().has_value());
  }
  const auto cleans = cleaner->calls();
  // Checks the calls that were made and does not demand one, because a run whose recogniser fails
  // has no text to clean.
  for (const auto& call : cleans) {
    EXPECT_EQ(call.language, c.toolLanguage);
    EXPECT_EQ(call.verbatim, c.mode == ProcessingMode::verbatim);
  }
  for (const auto& language : expanderLanguages) EXPECT_EQ(language, c.toolLanguage);
  for (const auto& call : polish->calls()) EXPECT_EQ(call.second, c.toolLanguage);
}

// Makes one test per row, named after it: "local text, unchanged by clean-up" ends in
// local_text__unchanged_by_clean_up, with two underscores where the comma and the space were.
INSTANTIATE_TEST_SUITE_P(Records, PipelineTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<PipelineCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name)) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names. The cast is needed because std::isalnum is undefined for
                             // negative values other than EOF, which a signed char can hold.
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// For the scenarios that need several dictations or an event in the middle of a run, which a table
// row cannot express. The two members below are shared between a test and the classifier hook.
class PipelineTest : public SessionFixture {
 protected:
  std::vector<CommandRequest> requests;
  // The answer to "scratch that". The hook reads it through this at the time of the call, so a
  // test may change it after listenForCommands(), as the refusal test does.
  CommandRoute route = CommandRoute::run(SpokenCommand::scratchThat);

  // Installs a classifier that logs each request before answering. The comparison is exact, so it
  // also relies on the session handing over the text without its outer spaces. Without this call
  // no command is recognised at all.
  void listenForCommands() {
    session->updateHooks([&](auto& hooks) {
      hooks.classifyCommand = [this](const CommandRequest& request) {
        requests.push_back(request);
        return request.text == "scratch that" ? route : CommandRoute::dictate();
      };
    });
  }
  // Acknowledges at the end, so the next dictation starts from idle. The resulting state is gone
  // by then: a test that wants to check it sets the answer and calls dictate() itself. The
  // insertion record outlives the acknowledgement, and the undo tests depend on that.
  void say(const std::string& text) {
    recognizer->setAnswer(text);
    dictate();
    session->acknowledge();
  }
};

// Follows one insertion through its life: recorded, offered to the classifier as undoable,
// deleted, then no longer there for a second command.
TEST_F(PipelineTest, SpokenUndoDeletesTheLastInsertionOnce) {
  listenForCommands();
  say("Coffee ☕️ now");
  ASSERT_TRUE(session->lastInsertion().has_value());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].hasUndoableInsertion);

  // Time passing between the two dictations does not by itself make the insertion too old to undo.
  main.advanceBy(std::chrono::seconds(30));
  recognizer->setAnswer(" scratch that ");
  dictate();
  EXPECT_EQ(session->state(), SessionState::commandRan(SpokenCommand::scratchThat));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].text, "scratch that");
  EXPECT_TRUE(requests[1].hasUndoableInsertion);
  EXPECT_EQ(requests[1].category, context->snapshot()->appContext.category("com.example.editor"));
  // The count is in characters as a user sees them: 6 for "Coffee", a space, 1 for the emoji, a
  // space and 3 for "now" make 12, although the text has 13 code points. The empty replacement
  // makes it a plain deletion.
  EXPECT_EQ(inserter->replaceCalls(),
            (std::vector<platform::fake::FakeTextInserter::ReplaceCall>{{12, ""}}))
      << "the emoji with its variation selector is one Delete, not two";
  // The record is used up by the undo. Were it kept, repeating the command would delete 12 more
  // characters that this dictation had not typed.
  EXPECT_FALSE(session->lastInsertion().has_value());
  for (const auto& call : inserter->insertCalls()) {
    EXPECT_NE(call.text, "scratch that") << "the command itself is never typed";
  }
  // The records describe the latest run, and a command is a run without polish or raw text.
  EXPECT_EQ(session->lastPolish(), PolishOutcome::notRequested);
  EXPECT_FALSE(session->lastRaw().has_value());

  session->acknowledge();
  EXPECT_TRUE(session->state().is(SessionState::Kind::idle));
  recognizer->setAnswer("scratch that");
  dictate();
  // The classifier still answers "run" here; it is the session that refuses, because no insertion
  // is left to take back.
  EXPECT_EQ(session->state(), SessionState::commandRefused(CommandRefusal::nothingToUndo));
  EXPECT_FALSE(requests.back().hasUndoableInsertion);
  EXPECT_EQ(inserter->replaceCalls().size(), 1u);
}

// Backspaces go to whatever is in front, so an insertion made in the editor must not be undone
// while the chat application has the focus. The classifier is told there is nothing undoable, and
// no replacement is attempted.
TEST_F(PipelineTest, SpokenUndoInAnotherApplicationIsRefused) {
  listenForCommands();
  say("hello");
  frontApp = "com.example.chat";
  recognizer->setAnswer("scratch that");
  dictate();
  EXPECT_EQ(session->state(), SessionState::commandRefused(CommandRefusal::nothingToUndo));
  EXPECT_FALSE(requests.back().hasUndoableInsertion);
  EXPECT_TRUE(inserter->replaceCalls().empty());
  ASSERT_TRUE(session->lastInsertion().has_value()) << "a refusal keeps the record";
  EXPECT_EQ(session->lastInsertion()->text, "hello");
}

// Two ways to be refused that look alike in the state. First the inserter is asked and reports
// failure, which counts one call; then the classifier refuses and the count stays at one. Either
// way the text is still in the application, so its record must stay.
TEST_F(PipelineTest, ARefusedOrFailedReplacementKeepsTheRecord) {
  listenForCommands();
  say("hello");
  inserter->setReplaceSucceeds(false);
  recognizer->setAnswer("scratch that");
  dictate();
  EXPECT_EQ(session->state(), SessionState::commandRefused(CommandRefusal::nothingToUndo));
  EXPECT_EQ(inserter->replaceCalls().size(), 1u);
  EXPECT_TRUE(session->lastInsertion().has_value());
  session->acknowledge();

  route = CommandRoute::refuse(CommandRefusal::nothingToUndo);
  // Replacement works again, so the second refusal can only come from the classifier's route.
  inserter->setReplaceSucceeds(true);
  recognizer->setAnswer("scratch that");
  dictate();
  EXPECT_EQ(session->state(), SessionState::commandRefused(CommandRefusal::nothingToUndo));
  EXPECT_EQ(inserter->replaceCalls().size(), 1u) << "a refused command posts nothing";
  EXPECT_TRUE(session->lastInsertion().has_value());
}

TEST_F(PipelineTest, WithoutAClassifierEverythingIsDictated) {
  say("hello");
  recognizer->setAnswer("scratch that");
  dictate();
  EXPECT_EQ(session->state(), SessionState::finished("scratch that", InsertionOutcome::inserted()));
  EXPECT_TRUE(inserter->replaceCalls().empty());
}

// The blank dictation inserts nothing and so must not clear or overwrite the record of "hello",
// which is still the last text in the application.
TEST_F(PipelineTest, AnEmptyUtteranceKeepsTheInsertionUndoableByVoice) {
  listenForCommands();
  say("hello");
  say("   ");
  EXPECT_TRUE(session->lastInsertion().has_value());
  recognizer->setAnswer("scratch that");
  dictate();
  EXPECT_EQ(session->state(), SessionState::commandRan(SpokenCommand::scratchThat));
}

// An installed replaceBackwards hook takes the place of the inserter's own replacement: the plan
// of 5 characters and an empty text for "hello" reaches the hook, and the inserter records no
// call.
TEST_F(PipelineTest, TheSessionsReplaceBackwardsServesTheSpokenCommand) {
  listenForCommands();
  std::vector<UndoPlan> plans;
  session->updateHooks([&](auto& hooks) {
    hooks.replaceBackwards = [&](const UndoPlan& plan) {
      plans.push_back(plan);
      return true;
    };
  });
  say("hello");
  say("scratch that");
  EXPECT_EQ(plans, (std::vector<UndoPlan>{UndoPlan{5, ""}}));
  EXPECT_TRUE(inserter->replaceCalls().empty());
}

// Where the focus is at the press, while the speech is recognised, and while the insertion
// runs (the inserter asks the gate after that).
struct SwitchCase {
  // The rows are filled by position, not by name, so the order of these members is part of the
  // table.
  const char* name;
  std::string startApp;
  std::optional<std::uint64_t> startWindow;
  std::string recognitionApp;  // in front while the speech is recognised
  std::optional<std::uint64_t> recognitionWindow;
  std::string insertionApp;  // in front when the insertion is about to deliver
  std::optional<std::uint64_t> insertionWindow;
  bool pasteAllowed = true;
  // Expected.
  InsertionOutcome outcome;
  // Needed beside the outcome because copied() has two causes: the focus moved, reported as
  // "app_changed", or the user chose the clipboard, reported as "copied" even when the focus moved
  // as well.
  bool switched;
  std::string detail;
};

// The place at the press is compared with the place at delivery; what was in front in between does
// not count, hence "away and back" inserts. A window known at the press must still be the one in
// front, so 7 then 8, or 7 then none, is a switch within the same application. With no window the
// applications are compared, and with nothing known at the press the text goes in wherever the
// focus is.
TEST_F(PipelineTest, TextLandsOnlyWhereTheDictationBegan) {
  const std::string editor = "com.example.editor";
  const std::string chat = "com.example.chat";
  const SwitchCase cases[] = {
      {"nothing moves", editor, 7, editor, 7, editor, 7, true, InsertionOutcome::inserted(), false,
       "inserted"},
      {"another application during recognition", editor, 7, chat, 9, chat, 9, true,
       InsertionOutcome::copied(), true, "app_changed"},
      {"another application during insertion", editor, 7, editor, 7, chat, 9, true,
       InsertionOutcome::copied(), true, "app_changed"},
      {"another window of the same application", editor, 7, editor, 8, editor, 8, true,
       InsertionOutcome::copied(), true, "app_changed"},
      {"away and back before the insertion", editor, 7, chat, 9, editor, 7, true,
       InsertionOutcome::inserted(), false, "inserted"},
      {"no window known: the application decides", editor, std::nullopt, chat, std::nullopt, chat,
       std::nullopt, true, InsertionOutcome::copied(), true, "app_changed"},
      {"nothing known at the press", "", std::nullopt, chat, 9, chat, 9, true,
       InsertionOutcome::inserted(), false, "inserted"},
      {"the focus gone from every window", editor, 7, editor, std::nullopt, editor, std::nullopt,
       true, InsertionOutcome::copied(), true, "app_changed"},
      {"clipboard only: copied as chosen", editor, 7, chat, 9, chat, 9, false,
       InsertionOutcome::copied(), false, "copied"},
  };
  // The rows share one session, so each has to set all its inputs and leave the session idle for
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inserter->setPasteAllowed(c.pasteAllowed);
    frontApp = c.startApp;
    frontWindow = c.startWindow;
    // The starting place is taken here, so the focus variables must hold the start values before
    // this call and may change right after it.
    session->begin();
    frontApp = c.recognitionApp;
    frontWindow = c.recognitionWindow;
    // Moves the focus once the insertion has begun, before the inserter asks whether it may still
    // deliver.
    inserter->setOnInsert([&](const std::string&) {
      frontApp = c.insertionApp;
      frontWindow = c.insertionWindow;
    });
    capture->deliver({0.1f});
    session->end();
    pump();
    EXPECT_EQ(session->state(), SessionState::finished("hello world", c.outcome));
    EXPECT_EQ(session->lastAppSwitched(), c.switched);
    // The state alone cannot tell the two kinds of copy apart, so the word is derived from the
    // state together with the switched flag.
    EXPECT_EQ(session->state().detailWord(session->lastAppSwitched()), c.detail);
    if (!c.startApp.empty()) {
      EXPECT_EQ(session->lastTarget()->id, c.startApp);
    }
    // The callback refers to this row by reference, so it is removed before the loop moves on.
    inserter->setOnInsert(nullptr);
    session->acknowledge();
  }
  // The next dictation that stays in place is not reported as switched.
  frontApp = editor;
  frontWindow = 7;
  dictate();
  EXPECT_FALSE(session->lastAppSwitched());
  // Copied texts pass through the inserter as well: nine rows and the dictation after them make
  // ten calls.
  EXPECT_EQ(inserter->insertCalls().size(), std::size(cases) + 1);
}

// Fixes an order: route, fired rules, polish outcome and insertion are all stored before the
// finished state is announced, so an owner may read them from inside the callback.
TEST_F(PipelineTest, TheOwnerSeesEveryRecordWhenItHearsTheState) {
  recognizer->setAnswer("my sig");
  session->updateHooks([&](auto& hooks) {
    hooks.expandSnippet = [](const std::string&, const std::string&) {
      return std::optional<Expansion>(Expansion{"Best, Ana", {42}});
    };
  });
  auto streamer = std::make_shared<fake::FakeStreamer>();
  session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
  frontApp = "com.example.mail";
  // Holds copies taken during the callback. Reading the session after the run instead would also
  // pass if a record were filled in too late.
  struct Seen {
    DictationRoute route;
    std::vector<std::int64_t> fired;
    PolishOutcome polish;
    std::optional<InsertionRecord> insertion;
  };
  std::optional<Seen> seen;
  session->setOnStateChange([&](const SessionState& state) {
    if (state.is(SessionState::Kind::finished)) {
      seen = Seen{session->lastRoute(), session->lastSnippetFired(), session->lastPolish(),
                  session->lastInsertion()};
    }
  });
  session->begin();
  capture->deliver({0.1f});
  session->end();
  pump();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->route, DictationRoute::localFallback);
  EXPECT_EQ(seen->fired, std::vector<std::int64_t>{42});
  EXPECT_EQ(seen->polish, PolishOutcome::snippet);
  ASSERT_TRUE(seen->insertion.has_value());
  EXPECT_EQ(seen->insertion->text, "Best, Ana");
}

TEST_F(PipelineTest, CancelWhilePolishingKeepsTheTextOut) {
  auto polish = std::make_shared<fake::FakePolishClient>();
  polish->setAnswer("Polished.");
  // The cancel lands while polish is still working. Its answer "Polished." arrives afterwards and
  // must be dropped, while the completion still runs once.
  polish->setOnPolish([&] { session->cancel(); });
  session->updateHooks([&](auto& hooks) {
    hooks.polish = [polish](const std::string& t, const std::string& l) {
      return polish->polish(t, l);
    };
  });
  session->setProcessing(ProcessingMode::polish);
  int completions = 0;
  session->begin();
  capture->deliver({0.1f});
  session->end([&] { ++completions; });
  pump();
  EXPECT_EQ(polish->calls().size(), 1u);
  EXPECT_TRUE(inserter->insertCalls().empty());
  EXPECT_TRUE(session->state().is(SessionState::Kind::idle));
  EXPECT_EQ(completions, 1);
}

TEST_F(PipelineTest, CancelAfterTheLastBackgroundCheckStillStopsTheInsertion) {
  // The front application is asked after the pre-insertion staleness check; a cancel that
  // lands there must still keep the text out of the application.
  int completions = 0;
  session->begin();
  onFrontApp = [&] {
    // The front application can be asked for at other moments too; the check limits the cancel to
    // the processing phase, and once the state is idle further questions do nothing.
    if (session->state().is(SessionState::Kind::processing)) session->cancel();
  };
  capture->deliver({0.1f});
  session->end([&] { ++completions; });
  pump();
  EXPECT_TRUE(inserter->insertCalls().empty());
  EXPECT_TRUE(session->state().is(SessionState::Kind::idle));
  EXPECT_FALSE(session->lastInsertion().has_value());
  EXPECT_EQ(completions, 1);
}

TEST_F(PipelineTest, ACancelDuringTheInsertionLeavesNoRecordOfIt) {
  // The insertion runs after the last check: a cancel that comes while it runs cannot take the
  // text back, but the run publishes nothing, so nothing offers to undo it.
  int completions = 0;
  inserter->setOnInsert([&](const std::string&) { session->cancel(); });
  session->begin();
  capture->deliver({0.1f});
  session->end([&] { ++completions; });
  pump();
  // The text had already been handed over when the cancel came, so one call is right here, unlike
  // in the tests that cancel earlier and expect none.
  EXPECT_EQ(inserter->insertCalls().size(), 1u);
  EXPECT_TRUE(session->state().is(SessionState::Kind::idle));
  EXPECT_FALSE(session->lastInsertion().has_value());
  EXPECT_FALSE(session->canUndoCleanup());
  EXPECT_EQ(completions, 1);
}

// The next dictation begins while this one's text goes in: the text still lands, the owner
// hears of its result apart from the state, which belongs to the new dictation from then on.
TEST_F(PipelineTest, ADictationBegunDuringTheInsertionLetsTheEarlierTextLand) {
  std::vector<SessionState> earlier;
  session->setOnEarlierResult([&](const SessionState& state) {
    earlier.push_back(state);
    // The records are the earlier dictation's when the owner hears of it.
    EXPECT_EQ(session->lastInsertion()->text, "first words");
  });
  bool pressed = false;
  inserter->setOnInsert([&](const std::string&) {
    // Begins a new dictation on the first insertion only. Without the exchange the second
    // dictation's own insertion would begin a third, and the final state would be listening
    // instead of finished.
    if (!std::exchange(pressed, true)) session->begin();
  });
  recognizer->setAnswer("first words");
  session->begin();
  capture->deliver({0.1f});
  session->end();
  pump();
  EXPECT_EQ(inserter->insertCalls().size(), 1u);
  EXPECT_EQ(earlier, (std::vector<SessionState>{
                         SessionState::finished("first words", InsertionOutcome::inserted())}));
  // The first dictation's finished state is absent: by then the state belongs to the second one,
  // so the result goes to the earlier-result callback alone.
  EXPECT_EQ(states,
            (std::vector<SessionState>{SessionState::listening(), SessionState::processing(),
                                       SessionState::listening()}));
  ASSERT_TRUE(session->lastInsertion());
  EXPECT_EQ(session->lastInsertion()->text, "first words");

  // The second recording has been running since the insertion callback began it, so it needs sound
  // and an end() but no begin().
  recognizer->setAnswer("second words");
  capture->deliver({0.2f});
  session->end();
  pump();
  EXPECT_EQ(session->state(), SessionState::finished("second words", InsertionOutcome::inserted()));
  // The second result came through the state in the usual way and must not be reported here as
  // well.
  EXPECT_EQ(earlier.size(), 1u);
}

// Escape after a new dictation began cancels that one only: the earlier text, still being
// polished, goes in all the same.
TEST_F(PipelineTest, CancellingTheNewDictationLeavesTheEarlierOneToFinish) {
  std::vector<SessionState> earlier;
  session->setOnEarlierResult([&](const SessionState& state) { earlier.push_back(state); });
  session->setProcessing(ProcessingMode::polish);
  session->updateHooks([&](auto& hooks) {
    // Begins and cancels a whole new dictation before the earlier one's polish has answered. The
    // answer "first words!" must still be used, which shows that cancel() reaches the current
    // dictation and not the one it overtook.
    hooks.polish = [&](const std::string& text, const std::string&) {
      session->begin();
      EXPECT_TRUE(session->state().is(SessionState::Kind::listening));
      session->cancel();
      return std::optional<std::string>(text + "!");
    };
  });
  recognizer->setAnswer("first words");
  session->begin();
  capture->deliver({0.1f});
  session->end();
  pump();
  ASSERT_EQ(inserter->insertCalls().size(), 1u);
  EXPECT_EQ(inserter->insertCalls()[0].text, "first words!");
  EXPECT_EQ(earlier, (std::vector<SessionState>{
                         SessionState::finished("first words!", InsertionOutcome::inserted())}));
  // Idle comes from the cancelled new dictation; the earlier result must not overwrite it with
  // finished.
  EXPECT_TRUE(session->state().is(SessionState::Kind::idle));
}

TEST_F(PipelineTest, CloseKeepsEveryRunUnderWayFromInsertingOrPublishing) {
  int completions = 0;
  session->begin();
  capture->deliver({0.1f});
  session->end([&] { ++completions; });
  // Counted after end(), so listening and processing are already in it and the difference below is
  // what close() and the drained queue add.
  const auto heard = states.size();
  session->close();
  EXPECT_GE(recognizer->cancelCalls(), 1);
  pump();
  // Closing drops the text but not the completion, so a caller waiting on end() is not left
  // hanging.
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(inserter->insertCalls().empty());
  EXPECT_EQ(states.size(), heard + 1) << "only the cancel's idle";
}

// Covers both kinds of exception. A value that is not a std::exception, such as 42, has no message
// and becomes "unknown error"; a std::runtime_error passes its own text into the failed state.
TEST_F(PipelineTest, AnythingAHookThrowsEndsTheRunAsARetryableFailure) {
  session->setProcessing(ProcessingMode::polish);
  session->updateHooks([&](auto& hooks) {
    hooks.polish = [](const std::string&, const std::string&) -> std::optional<std::string> {
      throw 42;
    };
  });
  int completions = 0;
  session->begin();
  capture->deliver({0.1f});
  session->end([&] { ++completions; });
  pump();
  EXPECT_EQ(session->state(), SessionState::failed("unknown error"));
  EXPECT_TRUE(session->canRetry());
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(inserter->insertCalls().empty());

  // An empty function counts as no polish hook, so the next failure can come only from the
  // expander.
  session->updateHooks([&](auto& hooks) { hooks.polish = {}; });
  session->updateHooks([&](auto& hooks) {
    hooks.expandSnippet = [](const std::string&, const std::string&) -> std::optional<Expansion> {
      throw std::runtime_error("snippet store unreadable");
    };
  });
  // Runs the kept dictation again without new sound, using the hooks as they are now. A retry that
  // fails is kept in its turn, so it can be tried once more.
  ASSERT_TRUE(session->retryLast());
  pump();
  EXPECT_EQ(session->state(), SessionState::failed("snippet store unreadable"));
  EXPECT_TRUE(session->canRetry());
}

// A retry goes through the whole pipeline again, including the wait for the streamer: one finish
// request per run makes two. Success then releases what was kept, so canRetry() turns false.
TEST_F(PipelineTest, AFailedRunFollowedByASuccessfulRetryFinishes) {
  auto streamer = std::make_shared<fake::FakeStreamer>();
  session->updateHooks([&](auto& hooks) { hooks.streamer = streamer; });
  recognizer->setError("model busy");
  dictate();
  ASSERT_TRUE(session->canRetry());
  EXPECT_EQ(session->lastRoute(), DictationRoute::localFallback);
  recognizer->setError(std::nullopt);
  recognizer->setAnswer("second time");
  ASSERT_TRUE(session->retryLast());
  pump();
  EXPECT_EQ(session->state(), SessionState::finished("second time", InsertionOutcome::inserted()));
  EXPECT_FALSE(session->canRetry());
  EXPECT_EQ(streamer->finishTimeouts().size(), 2u);
}

}  // namespace
}  // namespace quendrile::dictation::testing
