// The load sequence of the application state: its order across the native end and the store,
// a failure at each step and the retry after it.
#include <gtest/gtest.h>

#include "interface/native/core_exception.h"
#include "interface/state/tests/state_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Reply;
using channel::Value;

// Seeds what the load has to act on: a retention that leads to a prune, and one term with a second
// spelling that is pushed to the native end as a replacement.
class LoadTest : public StateFixture {
 protected:
  LoadTest() {
    store.rows = {{"language", "en"}, {"history_retention", "30d"}};
    store.terms[std::string("en")] = {native::DictionaryEntry{
        1, std::string("Quendrile"), std::nullopt, std::string("quen drill")}};
  }
};

TEST_F(LoadTest, RunsEveryStepInOrderAcrossTheNativeEndAndTheStore) {
  AppState& state = loaded();

  // The whole log is compared, so an extra, missing or swapped call fails the test. The snippet
  // list and the vocabulary calls appear twice: once in the full push, when no dictionary has been
  // read yet, and again after dict_list. The settings are read a second time because the push has
  // just stored launch_at_login_synced.
  const std::vector<std::string> expected = {
      // settings
      "store:settings_get_all",
      // full push, "activate" first
      "native:activate", "native:setPolish", "native:setStt", "native:setProcessing",
      "native:setInputDevice", "native:setQuicknoteHotkey", "native:setInsertion",
      "store:snippet_list en", "native:setVocabulary", "native:setReplacements",
      "native:setSnippets", "native:setSoundFeedback", "native:setVoiceBar",
      "native:setHistoryCapture", "native:setLaunchAtLogin",
      "store:settings_set launch_at_login_synced", "store:settings_get_all",
      // capabilities and plan
      "native:status", "store:hotkey_check", "store:onboarding_plan",
      // menu, dictionary, vocabulary, keyboard texts
      "native:setMenu", "store:dict_list en", "store:snippet_list en", "native:setVocabulary",
      "native:setReplacements", "native:setSnippets", "native:setKeyboardCopy",
      // history, then input devices
      "store:history_prune_older_than", "store:history_list", "native:inputDevices"};
  EXPECT_EQ(log->lines, expected);

  ASSERT_TRUE(state.settingsPart().settings().has_value());
  ASSERT_TRUE(state.readinessPart().plan().has_value());
  EXPECT_EQ(state.readinessPart().plan()->platform, "macos");
  EXPECT_FALSE(state.settingsPart().error().has_value());
  EXPECT_EQ(state.vocabularyPart().terms().size(), 1u);
  EXPECT_EQ(state.readinessPart().inputDevices(),
            (std::vector<std::string>{"Built-in Microphone", "USB Mic"}));
  EXPECT_EQ(state.readinessPart().capabilities().microphone, "granted");
  EXPECT_TRUE(state.readinessPart().nativeStatus().has_value());
  // One prune, with the cutoff 30 days of 86400 seconds before the fixed clock, as the "30d" row
  // asks.
  EXPECT_EQ(store.prunes, std::vector<std::int64_t>{kFixedNow - 30 * 86400});
}

// The full push comes before dict_list, so its vocabulary has no terms; the second push carries
// the term that was read in between.
TEST_F(LoadTest, PushesAnEmptyVocabularyBeforeThePlanAndTheDictionaryAfterIt) {
  loaded();
  const auto vocabularies = native.callsOf("setVocabulary");
  ASSERT_EQ(vocabularies.size(), 2u);
  EXPECT_EQ(vocabularies[0], Value::map({{"terms", Value::List{}}}));
  EXPECT_EQ(vocabularies[1], Value::map({{"terms", Value::list({"Quendrile"})}}));
  const auto pairs = native.callsOf("setReplacements");
  ASSERT_EQ(pairs.size(), 2u);
  // The entry's second spelling becomes `from` and the term itself becomes `to`, so "quen drill"
  // is replaced by "Quendrile".
  EXPECT_EQ(pairs[1], Value::map({{"pairs", Value::list({Value::map({{"from", "quen drill"},
                                                                     {"to", "Quendrile"}})})}}));
}

TEST_F(LoadTest, ReadsTheMarksFileAndTheHistory) {
  // Written before the state is made, so the marks can reach the state from the file alone.
  ASSERT_TRUE(marks.write(Value::Map{{"todo_done", Value::list({"n1\nbuy milk"})}}));
  store.history = {native::HistoryEntry{
      7, std::string("hello"), kFixedNow, "en", "exact_clean", std::nullopt, {}}};
  AppState& state = loaded();
  EXPECT_EQ(state.marks(), (Value::Map{{"todo_done", Value::list({"n1\nbuy milk"})}}));
  ASSERT_EQ(state.dictationPart().history().size(), 1u);
  EXPECT_EQ(state.dictationPart().history()[0].text, "hello");
}

// The file starts with future_member, a name the state has no use for. It must outlast both a
// write and a removal of other members, since the whole map is written back each time.
TEST_F(LoadTest, TheMarksWriterChangesOneMemberAnnouncesAndWritesTheWhole) {
  ASSERT_TRUE(marks.write(
      Value::Map{{"todo_done", Value::list({"n1\nbuy milk"})}, {"future_member", Value(3)}}));
  AppState& state = loaded();
  // Taken after the load, which sends notifications of its own, so that the difference below
  // counts just the one for the mark.
  const int before = notifications;
  state.writeMark("lexicon_consent", Value::map({{"u1", kFixedNow}}));
  const Value::Map expected{{"todo_done", Value::list({"n1\nbuy milk"})},
                            {"future_member", Value(3)},
                            {"lexicon_consent", Value::map({{"u1", kFixedNow}})}};
  EXPECT_EQ(state.marks(), expected);
  EXPECT_EQ(marks.read(), expected);
  EXPECT_EQ(notifications, before + 1);
  // No value means the member is removed from the file, not stored as null.
  state.writeMark("todo_done", std::nullopt);
  EXPECT_EQ(marks.read().count("todo_done"), 0u);
  EXPECT_EQ(marks.read().count("future_member"), 1u);
}

// `add` answers a handle, and `remove` takes out that listener alone: the second one still hears
// the call with no account, noted here as "-".
TEST_F(LoadTest, AccountListenersAreCalledInOrderUntilRemoved) {
  AppState& state = make();
  std::vector<std::string> heard;
  const auto first = state.accountChanges().add(
      [&](const std::optional<std::string>& id) { heard.push_back("a:" + id.value_or("-")); });
  state.accountChanges().add(
      [&](const std::optional<std::string>& id) { heard.push_back("b:" + id.value_or("-")); });
  state.accountChanges().call(std::string("u1"));
  state.accountChanges().remove(first);
  state.accountChanges().call(std::nullopt);
  EXPECT_EQ(heard, (std::vector<std::string>{"a:u1", "b:u1", "b:-"}));
}

// One way a load step can fail, and the request or call it fails at.
struct FailingStep {
  const char* name;
  std::function<void(ScriptedStore&, ScriptedNative&)> arrange;
  // The failing call is itself logged, so this is the last line expected in the log, not the last
  // step that succeeded.
  const char* failingLine;
  const char* message;
  // Whether settings are present after the failure. It is false just for the row where the very
  // first settings_get_all fails; later failures leave the settings already read in place.
  bool settingsKept;
};

class LoadFailureTest : public LoadTest, public ::testing::WithParamInterface<FailingStep> {};

// `nth` counts the requests of this op, which lets a row pick one of several: snippet_list fails
// in the full push with 1 and after the dictionary with 2. The lambda keeps the bare pointer `op`,
// so pass a string literal or other text that outlives it.
std::function<void(ScriptedStore&, ScriptedNative&)> storeFails(const char* op, int nth) {
  return [op, nth](ScriptedStore& store, ScriptedNative&) {
    store.failWithCore(op, nth, std::string("database is locked at ") + op);
  };
}

// The native end replies successfully but with the wrong kind of value, so the failure arises when
// the answer is read, with a message naming the method and the kind found.
std::function<void(ScriptedStore&, ScriptedNative&)> nativeAnswers(const char* method,
                                                                   Value value) {
  return [method, value](ScriptedStore&, ScriptedNative& native) { native.answer(method, value); };
}

// The failure is arranged before the state is made, so that it is in place for the first request.
// The test then checks both halves of the contract: a failed load is reported through `loadState`
// and the settings part's error, and a second `load` on the same state clears that error.
TEST_P(LoadFailureTest, EndsAtTheFirstFailureWithItsMessageAndRecoversOnRetry) {
  const FailingStep& step = GetParam();
  step.arrange(store, native);
  AppState& state = make();

  const auto outcome = await(state.load());
  EXPECT_FALSE(outcome.error) << "load never fails outwards";
  EXPECT_EQ(state.loadState(), LoadState::failed);
  ASSERT_TRUE(state.settingsPart().error().has_value());
  EXPECT_EQ(*state.settingsPart().error(), step.message);
  // Settings read before the failure stay available next to the error; they are not thrown away
  // with the failed load.
  EXPECT_EQ(state.settingsPart().settings().has_value(), step.settingsKept);
  ASSERT_FALSE(log->lines.empty());
  EXPECT_EQ(log->lines.back(), step.failingLine) << "no step runs after the failure";

  // The retry goes through the whole sequence again and reaches ready.
  store.clearFailures();
  // `clearFailures` is called on the store alone, so the native answers set by a row have to be
  // replaced here. These three methods are the ones the table gives an answer to; a row that
  // breaks another method must add it to this list, or its retry fails again.
  for (const char* method : {"status", "setMenu", "inputDevices"}) {
    native.answer(method, [method](const Value& arguments) -> Reply {
      if (std::string(method) == "status") return Reply(Value(ScriptedNative::defaultStatus()));
      if (std::string(method) == "inputDevices") return Reply(Value::list({"USB Mic"}));
      (void)arguments;
      // Reached by setMenu, which has to answer a boolean.
      return Reply(Value(true));
    });
  }
  // Empties the record of the first attempt, so that the first and last lines checked below belong
  // to the retry.
  forgetCalls();
  await(state.load());
  EXPECT_EQ(state.loadState(), LoadState::ready);
  EXPECT_FALSE(state.settingsPart().error().has_value());
  // A retry starts over from the settings and does not resume at the step that failed.
  EXPECT_EQ(log->lines.front(), "store:settings_get_all");
  EXPECT_EQ(log->lines.back(), "native:inputDevices");
}

// The rows follow the order of the load. "full_push_vocabulary" and "vocabulary" end on the same
// log line and differ in which snippet_list request fails. A step added to the load needs a row
// here as well as its lines in the expected log above.
INSTANTIATE_TEST_SUITE_P(
    EachStep, LoadFailureTest,
    ::testing::Values(
        FailingStep{"settings", storeFails("settings_get_all", 1), "store:settings_get_all",
                    "database is locked at settings_get_all", false},
        FailingStep{"first_run_shortcut",
                    [](ScriptedStore& store, ScriptedNative& native) {
                      // The ordinary log above has no first_run_hotkey request; this row's pending
                      // flag is what brings that step into the load, right after the settings are
                      // known.
                      store.rows[std::string("first_run_pending")] = std::string("true");
                      native.answer("status", Value(ScriptedNative::defaultStatus()));
                      store.failWithCore("first_run_hotkey", 1, "first run refused");
                    },
                    "store:first_run_hotkey", "first run refused", true},
        FailingStep{"full_push_vocabulary", storeFails("snippet_list", 1), "store:snippet_list en",
                    "database is locked at snippet_list", true},
        FailingStep{"full_push_launch_at_login", storeFails("settings_set", 1),
                    "store:settings_set launch_at_login_synced",
                    "database is locked at settings_set", true},
        FailingStep{"capabilities_status", nativeAnswers("status", Value("broken")),
                    "native:status", "status should answer a map, found text", true},
        FailingStep{"capabilities_shortcut_check",
                    [](ScriptedStore& store, ScriptedNative&) {
                      // Throws a TypeError where the other store rows use a core failure, so an
                      // answer that arrives but cannot be read also ends the load with its own
                      // message.
                      store.failOn("hotkey_check", 1, [] {
                        throw native::TypeError("hotkey check answer: valid is missing");
                      });
                    },
                    "store:hotkey_check", "hotkey check answer: valid is missing", true},
        FailingStep{"plan", storeFails("onboarding_plan", 1), "store:onboarding_plan",
                    "database is locked at onboarding_plan", true},
        FailingStep{"menu", nativeAnswers("setMenu", Value("yes")), "native:setMenu",
                    "setMenu should answer a boolean, found text", true},
        FailingStep{"dictionary", storeFails("dict_list", 1), "store:dict_list en",
                    "database is locked at dict_list", true},
        FailingStep{"vocabulary", storeFails("snippet_list", 2), "store:snippet_list en",
                    "database is locked at snippet_list", true},
        FailingStep{"history_pruning", storeFails("history_prune_older_than", 1),
                    "store:history_prune_older_than",
                    "database is locked at history_prune_older_than", true},
        FailingStep{"history", storeFails("history_list", 1), "store:history_list",
                    "database is locked at history_list", true},
        FailingStep{"input_devices", nativeAnswers("inputDevices", Value("none")),
                    "native:inputDevices", "inputDevices should answer a list, found text", true}),
    [](const ::testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.name); });

TEST_F(LoadTest, AKeyboardTextFailureDoesNotStopTheLoad) {
  // An error reply here is tolerated, unlike the failures in the table above: setKeyboardCopy is
  // followed by the history and input device steps all the same.
  native.answer("setKeyboardCopy", [](const Value&) { return Reply::error("boom", "no"); });
  loaded();
}

TEST_F(LoadTest, AnnouncesLoadingThenTheEnd) {
  AppState& state = make();
  std::vector<LoadState> seen;
  // Connected before the load starts, since the first announcement already carries the loading
  // state.
  QObject::connect(&state, &AppState::changed, [&] { seen.push_back(state.loadState()); });
  await(state.load());
  // The parts may announce changes of their own in between, so the number is left open. Two or
  // more entries make sure that the first and the last are separate announcements, and keep
  // `front` and `back` off an empty list.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), LoadState::loading);
  EXPECT_EQ(seen.back(), LoadState::ready);
}

// `load` is never called here, so the calls seen come from the event alone. Their order is left
// open, and the settings stay unread because the refresh covers the platform side.
TEST_F(LoadTest, ACameBackEventBeforeTheLoadEndsStartsThePlatformRefresh) {
  make();
  native.sendEvent("cameBack");
  // The event is handled asynchronously, so the loop has to turn before the log is looked at.
  settle();
  // `only` answers the lines with the given prefix taken off, which is why the names below stand
  // without "native:".
  const auto lines = log->only("native:");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "inputDevices"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "lastDictationApp"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "status"), lines.end());
  EXPECT_FALSE(state->settingsPart().settings().has_value());
}

}  // namespace
}  // namespace quendrile::ui::state::testing
