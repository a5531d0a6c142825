// The dictation states as the state handles them: flags, bookkeeping, the return to idle,
// the secure-field detail and the follow-up actions on the last dictation.
#include <gtest/gtest.h>

#include <stdexcept>

#include "interface/native/core_exception.h"
#include "interface/state/tests/dictation_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Reply;
using channel::Value;

// Drives the state by sending scripted native "state" events and checks what each starts: history
// writes, snippet counts, the secure-field question, acknowledgements and notifications. A test
// prepares the scripted store first, because loading reads it, then calls ready() and sends events
// through sendState, which returns once the started work has settled. Display times run on a
// manual queue that moves only with advance, so a test can stop one millisecond before a timer is
// due. Tests that need a state without settings call make instead of ready. The parameterised
// suites use the same fixture, one table row per run.
class DictationTest : public DictationFixture {};

// --- What one state starts ---

struct StateCase {
  // Becomes the test's name suffix, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  std::optional<std::string> retention;  // none: the state never loaded its settings
  Value::Map event;
  bool recordsHistory;
  bool recordsSnippets;
  bool asksSecureField;
};

// Runs one StateCase per test on a fresh fixture, so the counters in the companions start at zero
// for each row.
class StateHandlerTest : public DictationFixture,
                         public ::testing::WithParamInterface<StateCase> {};

// Each expected flag stands for exactly one call or none. The note pass is tied to the history
// flag: a dictation that is not stored starts no pass either, which is why both checks read
// recordsHistory.
TEST_P(StateHandlerTest, StartsOnlyTheBookkeepingTheStateCallsFor) {
  const StateCase& row = GetParam();
  // Answered in each row, so a row that expects no question fails if the state asks, whatever the
  // reason in the event.
  native.answer("secureFieldDiagnostics", Value::map({{"app", "Mail"}}));
  if (row.retention) {
    // The row has to be replaced before ready(), since loading is what turns it into the settings
    // the handler consults.
    store.rows["history_retention"] = *row.retention;
    ready();
  } else {
    // Builds the state without loading it, so there are no settings and no known retention. A
    // finished text arriving this early must not be stored.
    make(companions());
  }
  // Drops what loading logged, so that the counts below belong to the one event.
  forgetCalls();
  sendState(row.event);

  EXPECT_EQ(state->dictationPart().dictation().state, row.event.at("state").asText());
  EXPECT_EQ(store.historyWrites.size(), row.recordsHistory ? 1u : 0u);
  EXPECT_EQ(vaultPasses, row.recordsHistory ? 1 : 0);
  EXPECT_EQ(store.snippetFires.size(), row.recordsSnippets ? 1u : 0u);
  EXPECT_EQ(native.callsOf("secureFieldDiagnostics").size(), row.asksSecureField ? 1u : 0u);
  EXPECT_EQ(state->dictationPart().secureFieldDetail().has_value(), row.asksSecureField);
}

// History needs four things together: the state "finished", a text, loaded settings and a
// retention other than "off"; the rows take them away one at a time. Snippets depend only on a
// non-empty snippetFired list, and the secure-field question only on a refusal whose reason is
// "secure_field".
INSTANTIATE_TEST_SUITE_P(
    States, StateHandlerTest,
    ::testing::Values(
        StateCase{"finished_with_text",
                  "30d",
                  {{"state", "finished"}, {"text", "Hello"}},
                  true,
                  false,
                  false},
        StateCase{"finished_kept_forever",
                  "forever",
                  {{"state", "finished"}, {"text", "Hi"}},
                  true,
                  false,
                  false},
        StateCase{"finished_without_text", "30d", {{"state", "finished"}}, false, false, false},
        StateCase{"finished_retention_off",
                  "off",
                  {{"state", "finished"}, {"text", "Hello"}},
                  false,
                  false,
                  false},
        StateCase{"finished_before_settings",
                  std::nullopt,
                  {{"state", "finished"}, {"text", "Hello"}},
                  false,
                  false,
                  false},
        StateCase{"failed_with_text",
                  "30d",
                  {{"state", "failed"}, {"text", "Hello"}},
                  false,
                  false,
                  false},
        StateCase{"snippets_fired",
                  "30d",
                  {{"state", "finished"}, {"text", "sig"}, {"snippetFired", Value::list({4, 7})}},
                  true,
                  true,
                  false},
        StateCase{"empty_snippet_list",
                  "30d",
                  {{"state", "listening"}, {"snippetFired", Value::List{}}},
                  false,
                  false,
                  false},
        StateCase{"refused_secure_field",
                  "30d",
                  {{"state", "refused"}, {"reason", "secure_field"}},
                  false,
                  false,
                  true},
        StateCase{"refused_other_reason",
                  "30d",
                  {{"state", "refused"}, {"reason", "mic_denied"}},
                  false,
                  false,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of the two events matters. Each state clears the cap warning, so capWarning has to
// arrive after the refusal; sent before it, the flag would be gone before the check. The
// assertions prove that there is something to clear when "listening" comes.
TEST_F(DictationTest, EveryStateClearsThePerDictationFlags) {
  native.answer("secureFieldDiagnostics", Value::map({{"app", "Mail"}}));
  ready();
  sendState({{"state", "refused"}, {"reason", "secure_field"}});
  native.sendEvent("capWarning");
  settle();
  ASSERT_TRUE(state->dictationPart().capWarning());
  ASSERT_TRUE(state->dictationPart().secureFieldDetail().has_value());

  sendState({{"state", "listening"}});
  EXPECT_FALSE(state->dictationPart().capWarning());
  EXPECT_FALSE(state->dictationPart().polishUndone());
  EXPECT_FALSE(state->dictationPart().secureFieldDetail().has_value());
}

// The counter tells two equal states apart, which comparing the states cannot. It follows native
// events only: two finished events give before + 2, and the idle state set by the timer at 3000 ms
// leaves it there.
TEST_F(DictationTest, EachNativeStateCountsOnceAndTheReturnToIdleDoesNot) {
  ready();
  const std::uint64_t before = state->dictationPart().dictationEvents();
  sendState({{"state", "finished"}, {"text", "Hello"}});
  sendState({{"state", "finished"}, {"text", "Hello"}});
  EXPECT_EQ(state->dictationPart().dictationEvents(), before + 2)
      << "an identical state is still a new one";
  advance(3000);
  // Asserted first, because the unchanged count means something only if the return to idle has
  // really happened.
  ASSERT_EQ(state->dictationPart().dictation(), native::DictationState{});
  EXPECT_EQ(state->dictationPart().dictationEvents(), before + 2);
}

// Follows one stored dictation through all its steps. Language, mode and account differ from the
// fixture's defaults, so a write that used a fixed value instead of the loaded settings or the
// companion's account would show.
TEST_F(DictationTest, AFinishedDictationIsStoredPrunedAndListed) {
  noteAccount = "user-7";
  store.rows["language"] = "ko";
  store.rows["processing_mode"] = "exact";
  ready();
  forgetCalls();
  // Removes any prune recorded while loading, so that the single one expected below comes from the
  // dictation.
  store.prunes.clear();
  const int before = notifications;
  sendState({{"state", "finished"}, {"text", "안녕하세요"}, {"raw", "안녕 하세요"}});

  ASSERT_EQ(store.historyWrites.size(), 1u);
  const auto& write = store.historyWrites[0];
  EXPECT_EQ(write.text, "안녕하세요");
  EXPECT_EQ(write.raw, std::optional<std::string>("안녕 하세요"));
  EXPECT_EQ(write.lang, "ko");
  EXPECT_EQ(write.mode, state->settingsPart().settings()->processing);
  EXPECT_EQ(write.account, "user-7");
  // only() gives the rest of each log line after the prefix, hence "_add" for "history_add". The
  // order is part of the rule: the list is read last, so it holds the new entry and no longer the
  // pruned ones.
  EXPECT_EQ(log->only("store:history"),
            (std::vector<std::string>{"_add", "_prune_older_than", "_list"}));
  ASSERT_EQ(store.prunes.size(), 1u);
  // The cutoff is in Unix seconds: "30d" gives 30 * 86400 = 2592000 seconds before the fixed
  // clock.
  EXPECT_EQ(store.prunes[0], kFixedNow - 30 * 86400);
  ASSERT_FALSE(state->dictationPart().history().empty());
  EXPECT_EQ(state->dictationPart().history()[0].text, "안녕하세요");
  // A lower bound, so further notifications do not break the test.
  EXPECT_GE(notifications - before, 2) << "the state and the new history both notify";
  EXPECT_EQ(vaultPasses, 1);
}

// Pairs a retention text with the prune cutoffs it must produce; an empty list means that no prune
// is asked for.
struct PruneCase {
  const char* retention;
  std::vector<std::int64_t> cutoffs;
};

class PruneAfterDictationTest : public DictationFixture,
                                public ::testing::WithParamInterface<PruneCase> {};

// A text that is not a positive day count still stores the dictation and merely skips the prune.
// So "0d" and "-3d" must not become a cutoff at or after the present, which would take in the
// whole history.
TEST_P(PruneAfterDictationTest, PrunesOnlyForAWholePositiveNumberOfDays) {
  const std::string retention = GetParam().retention;
  // Sets the text on the settings object and leaves the stored row at "30d", so the handler meets
  // exactly this text. The copy captured by value keeps the callback independent of the local
  // variable.
  store.adjustSettings = [retention](native::AppSettings& settings) {
    settings.history = retention;
  };
  ready();
  store.prunes.clear();
  sendState({{"state", "finished"}, {"text", "note"}});
  EXPECT_EQ(store.historyWrites.size(), 1u);
  EXPECT_EQ(store.prunes, GetParam().cutoffs);
}

// "1d" gives kFixedNow - 86400. The last five rows give nothing: no number, zero, letters, a
// negative number and a unit without a number.
INSTANTIATE_TEST_SUITE_P(Retentions, PruneAfterDictationTest,
                         ::testing::Values(PruneCase{"30d", {kFixedNow - 30 * 86400}},
                                           PruneCase{"1d", {kFixedNow - 86400}},
                                           PruneCase{"forever", {}}, PruneCase{"0d", {}},
                                           PruneCase{"abcd", {}}, PruneCase{"-3d", {}},
                                           PruneCase{"d", {}}));

// A core error from the store ends the history work quietly: the state stays shown, no error text
// appears in the settings part, and the note pass runs all the same. Compare the next test, where
// the exception is of another kind.
TEST_F(DictationTest, AStoreFailureOfTheHistoryIsDroppedAndTheNotePassStillRuns) {
  ready();
  store.failWithCore("history_add", 1, "database is locked");
  sendState({{"state", "finished"}, {"text", "Hello"}});
  EXPECT_EQ(state->dictationPart().dictation().state, "finished");
  EXPECT_TRUE(state->dictationPart().history().empty());
  EXPECT_EQ(vaultPasses, 1);
  EXPECT_FALSE(state->settingsPart().error().has_value());
}

// The kind of exception decides. A std::logic_error is not taken for a store failure, so it ends
// the work before the note pass. The write count is still 1 because the list is read after the
// entry was added.
TEST_F(DictationTest, AFaultOtherThanTheStoreSkipsTheNotePass) {
  ready();
  // Set after ready(), because loading reads the history list too and would meet the fault first.
  store.failOn("history_list", 1, [] { throw std::logic_error("answer of the wrong shape"); });
  sendState({{"state", "finished"}, {"text", "Hello"}});
  EXPECT_EQ(store.historyWrites.size(), 1u);
  EXPECT_EQ(vaultPasses, 0);
}

// Snippets count in "processing" as well, not just in a finished dictation. The ids go to the
// store as they came, duplicates included: {4, 4} is one request that raises snippet 4 from 0 to
// 2.
TEST_F(DictationTest, FiredSnippetsAreCountedAndTheSnippetsReread) {
  store.snippets["en"] = {native::SnippetEntry{4, "sig", "Best regards", 0}};
  ready();
  forgetCalls();
  sendState({{"state", "processing"}, {"snippetFired", Value::list({4, 4})}});
  ASSERT_EQ(store.snippetFires.size(), 1u);
  EXPECT_EQ(store.snippetFires[0], (std::vector<std::int64_t>{4, 4}));
  // The rest of the line after the prefix is the language. One entry means one reread for the
  // whole request, not one for each fired id.
  EXPECT_EQ(log->only("store:snippet_list "), std::vector<std::string>{"en"});
  ASSERT_EQ(state->vocabularyPart().snippets().size(), 1u);
  EXPECT_EQ(state->vocabularyPart().snippets()[0].firedCount, 2);
}

// The event carries no text, so no history work runs beside the failing count. The failure must
// neither reach the shown state nor alter the snippet list that was loaded before.
TEST_F(DictationTest, ASnippetCountFailureChangesNothingVisible) {
  store.snippets["en"] = {native::SnippetEntry{4, "sig", "Best regards", 0}};
  ready();
  store.failOn("snippet_record_fire", 1, [] { throw std::runtime_error("gone"); });
  sendState({{"state", "finished"}, {"snippetFired", Value::list({4})}});
  EXPECT_EQ(state->vocabularyPart().snippets()[0].firedCount, 0);
  EXPECT_EQ(state->dictationPart().dictation().state, "finished");
}

// --- The return to idle ---

struct AcknowledgeCase {
  // An end state, its display time and, for "finished", the outcome that can lengthen it. A null
  // outcome leaves the key out of the event altogether.
  const char* state;
  int shownForMs;                 // 0: not an end state, never acknowledged
  const char* outcome = nullptr;  // of finished
};

class AcknowledgeTest : public DictationFixture,
                        public ::testing::WithParamInterface<AcknowledgeCase> {};

// Checks both sides of the limit: with 3000 ms the state is still shown at 2999 and idle at 3000.
// The native side must hear exactly one acknowledge, and not before the display ends.
TEST_P(AcknowledgeTest, AnEndStateReturnsToIdleAfterItsTime) {
  const AcknowledgeCase& row = GetParam();
  ready();
  forgetCalls();
  Value::Map event{{"state", row.state}, {"text", "Hello"}, {"undoable", true}};
  if (row.outcome) event["outcome"] = row.outcome;
  sendState(std::move(event));
  // States that are still in progress must not even queue a timer. The 60000 ms are ten times the
  // longest display time in the table, so a late timer would show as well.
  if (row.shownForMs == 0) {
    EXPECT_EQ(timers.delayedCount(), 0u);
    advance(60000);
    EXPECT_EQ(state->dictationPart().dictation().state, row.state);
    EXPECT_TRUE(native.callsOf("acknowledge").empty());
    return;
  }
  advance(row.shownForMs - 1);
  EXPECT_EQ(state->dictationPart().dictation().state, row.state);
  EXPECT_TRUE(native.callsOf("acknowledge").empty());

  // Taken just before the last millisecond, so that only the return to idle can account for the
  // increase.
  const int before = notifications;
  advance(1);
  EXPECT_EQ(state->dictationPart().dictation(), native::DictationState{});
  EXPECT_EQ(native.callsOf("acknowledge").size(), 1u);
  EXPECT_GT(notifications, before);
}

INSTANTIATE_TEST_SUITE_P(
    States, AcknowledgeTest,
    // A text left on the clipboard asks the user to paste it: it stays as long as a failure.
    ::testing::Values(AcknowledgeCase{"finished", 3000},
                      AcknowledgeCase{"finished", 3000, "pasted"},
                      AcknowledgeCase{"finished", 6000, "copied"},
                      AcknowledgeCase{"finished", 6000, "app_changed"},
                      AcknowledgeCase{"failed", 6000}, AcknowledgeCase{"refused", 6000},
                      AcknowledgeCase{"commandRan", 6000}, AcknowledgeCase{"commandRefused", 6000},
                      AcknowledgeCase{"listening", 0}, AcknowledgeCase{"processing", 0}),
    [](const auto& info) {
      // The state alone would repeat for the four "finished" rows, and gtest requires unique
      // names; the outcome makes them "finished", "finished_pasted", "finished_copied" and
      // "finished_app_changed".
      std::string name = info.param.state;
      if (info.param.outcome) name += std::string("_") + info.param.outcome;
      return name;
    });

// The timer of the finished state falls due at 3000 ms, when "listening" has been shown since 1000
// ms. It is not cancelled visibly, but it must leave a state of another name alone and send no
// acknowledge.
TEST_F(DictationTest, ANewerStateOfAnotherNameKeepsTheDisplay) {
  ready();
  forgetCalls();
  sendState({{"state", "finished"}, {"text", "one"}});
  advance(1000);
  sendState({{"state", "listening"}});
  advance(5000);
  EXPECT_EQ(state->dictationPart().dictation().state, "listening");
  EXPECT_TRUE(native.callsOf("acknowledge").empty());
}

// A timer recognises its state by name, not by event. The first falls due at 3000 ms, finds
// "finished" and ends the second dictation after only 1000 ms. The second falls due at 5000 ms and
// must not acknowledge again.
TEST_F(DictationTest, TwoFinishedDictationsAreAcknowledgedByTheFirstTimer) {
  ready();
  forgetCalls();
  sendState({{"state", "finished"}, {"text", "one"}});
  advance(2000);
  sendState({{"state", "finished"}, {"text", "two"}});
  advance(1000);
  EXPECT_EQ(state->dictationPart().dictation().state, "idle");
  EXPECT_EQ(native.callsOf("acknowledge").size(), 1u);
  advance(2000);
  EXPECT_EQ(native.callsOf("acknowledge").size(), 1u) << "the second timer finds idle";
}

// The state object outlives its disposal here, so its fields can still be read after the 6000 ms
// of the failure have passed: they must stay as they were.
TEST_F(DictationTest, NoTimerActsAfterDisposal) {
  ready();
  sendState({{"state", "failed"}});
  state->dispose();
  forgetCalls();
  advance(6000);
  EXPECT_EQ(state->dictationPart().dictation().state, "failed");
  EXPECT_TRUE(native.callsOf("acknowledge").empty());
}

// --- The secure-field detail ---

struct SecureFieldCase {
  const char* name;
  Value answer;
  // None means that there is no detail at all, which differs from a detail with few parts.
  std::optional<std::string> detail;
};

class SecureFieldTest : public DictationFixture,
                        public ::testing::WithParamInterface<SecureFieldCase> {};

// The parts come in a fixed order, whatever the order in the answer: app, role, subrole,
// secureEventInput, ax. Missing parts are left out, except secureEventInput, which then reads
// "null". So an empty map still gives a detail, while a null answer gives none.
TEST_P(SecureFieldTest, JoinsTheKnownPartsInOrder) {
  native.answer("secureFieldDiagnostics", GetParam().answer);
  ready();
  sendState({{"state", "refused"}, {"reason", "secure_field"}});
  EXPECT_EQ(state->dictationPart().secureFieldDetail(), GetParam().detail);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SecureFieldTest,
    ::testing::Values(
        SecureFieldCase{"all_parts",
                        Value::map({{"errorName", "kAXErrorCannotComplete"},
                                    {"secureEventInput", true},
                                    {"subrole", "AXSecureTextField"},
                                    {"role", "AXTextField"},
                                    {"app", "com.apple.Safari"}}),
                        "app=com.apple.Safari \u00b7 role=AXTextField \u00b7 "
                        "subrole=AXSecureTextField \u00b7 secureEventInput=true \u00b7 "
                        "ax=kAXErrorCannotComplete"},
        SecureFieldCase{"app_and_role", Value::map({{"app", "Mail"}, {"role", "AXTextArea"}}),
                        "app=Mail \u00b7 role=AXTextArea \u00b7 secureEventInput=null"},
        SecureFieldCase{"empty_map", Value(Value::Map{}), "secureEventInput=null"},
        SecureFieldCase{"secure_input_off", Value::map({{"secureEventInput", false}}),
                        "secureEventInput=false"},
        SecureFieldCase{"unanswered", Value(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Follow-up actions ---

TEST_F(DictationTest, UndoingThePolishKeepsOnlyTheShownParts) {
  native.answer("undoPolish", Value(true));
  ready();
  sendState({{"state", "finished"},
             {"text", "Polished text."},
             {"raw", "polished text"},
             {"outcome", "inserted"},
             {"reason", "why"},
             {"message", "note"},
             {"polish", "applied"},
             {"route", "cloud"},
             {"snippetFired", Value::list({3})},
             {"undoable", true},
             {"capped", true},
             {"can_retry", true}});
  const int before = notifications;
  const auto outcome = await(state->dictationPart().undoPolish());
  EXPECT_EQ(outcome.value, std::optional<bool>(true));

  // Built from the defaults and compared as a whole, so a field that wrongly survives the undo
  // fails the test too.
  native::DictationState expected;
  expected.state = "finished";
  expected.text = "Polished text.";
  expected.outcome = "inserted";
  expected.polish = "applied";
  expected.capped = true;
  EXPECT_EQ(state->dictationPart().dictation(), expected);
  EXPECT_TRUE(state->dictationPart().polishUndone());
  EXPECT_GT(notifications, before);
}

// Separates a native side that answers false from one that lacks the method; an empty optional
// stands for the second, not for a null answer.
struct RefusedAnswerCase {
  const char* name;
  std::optional<Value> answer;  // none: the native side has no such method
};

class UndoRefusedTest : public DictationFixture,
                        public ::testing::WithParamInterface<RefusedAnswerCase> {};

// Both kinds of refusal come back as the value false rather than as a failure. The shown state
// stays equal, raw text and undoable included, and there is no notification, since nothing visible
// changed.
TEST_P(UndoRefusedTest, ChangesNothing) {
  if (GetParam().answer) {
    native.answer("undoPolish", *GetParam().answer);
  } else {
    native.unanswered("undoPolish");
  }
  ready();
  sendState(
      {{"state", "finished"}, {"text", "Polished."}, {"raw", "polished"}, {"undoable", true}});
  const native::DictationState shown = state->dictationPart().dictation();
  const int before = notifications;
  const auto outcome = await(state->dictationPart().undoPolish());
  EXPECT_EQ(outcome.value, std::optional<bool>(false));
  EXPECT_EQ(state->dictationPart().dictation(), shown);
  EXPECT_FALSE(state->dictationPart().polishUndone());
  EXPECT_EQ(notifications, before);
}

INSTANTIATE_TEST_SUITE_P(Answers, UndoRefusedTest,
                         ::testing::Values(RefusedAnswerCase{"false", Value(false)},
                                           RefusedAnswerCase{"unanswered", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing native method reads as false, like a refusal. The count of 2 shows that the second
// call was also sent to the native side and not answered from the first.
TEST_F(DictationTest, RetryPassesTheNativeAnswerOn) {
  ready();
  native.answer("retryLast", Value(true));
  EXPECT_EQ(await(state->dictationPart().retryLast()).value, std::optional<bool>(true));
  native.unanswered("retryLast");
  EXPECT_EQ(await(state->dictationPart().retryLast()).value, std::optional<bool>(false));
  EXPECT_EQ(native.callsOf("retryLast").size(), 2u);
}

TEST_F(DictationTest, DismissingAFailureClearsTheErrorText) {
  // Not ready(), because the store has to be made to fail between building the state and its first
  // load.
  make(companions());
  store.failWithCore("settings_get_all", 1, "disk full");
  await(state->load());
  ASSERT_EQ(state->settingsPart().error(), std::optional<std::string>("disk full"));
  const int before = notifications;
  state->settingsPart().dismissFailure();
  EXPECT_FALSE(state->settingsPart().error().has_value());
  // Exactly one notification, unlike the looser bounds used for dictations: dismissing starts no
  // further work that could notify.
  EXPECT_EQ(notifications, before + 1);
}

TEST_F(DictationTest, ClearingTheHistoryRereadsItAndPassesFailuresOn) {
  // Ten seconds old, well inside the fixture's 30-day retention.
  store.history = {native::HistoryEntry{1, "old", kFixedNow - 10, "en", "exact", {}, {}}};
  ready();
  ASSERT_EQ(state->dictationPart().history().size(), 1u);
  EXPECT_TRUE(await(state->dictationPart().clearHistory()).ok());
  EXPECT_EQ(store.historyClears, 1);
  EXPECT_TRUE(state->dictationPart().history().empty());

  // Put into the store behind the state's back. The state still shows an empty list, so "kept"
  // would appear only if the history were reread after the failed clear.
  store.history = {native::HistoryEntry{2, "kept", kFixedNow, "en", "exact", {}, {}}};
  store.failWithCore("history_clear", 1, "database is locked");
  const auto failed = await(state->dictationPart().clearHistory());
  // Looks for the core's message within the failure text, which leaves room for other words around
  // it.
  EXPECT_TRUE(failed.failure().find("database is locked") != std::string::npos) << failed.failure();
  EXPECT_TRUE(state->dictationPart().history().empty()) << "nothing reread after the failure";
}

}  // namespace
}  // namespace quendrile::ui::state::testing
