// Settings writes of the application state: the push of each changed key, the full push, the
// launch-at-login reconciliation, overrides, input devices, backups and the engine choice.
#include <gtest/gtest.h>

#include "interface/native/core_exception.h"
#include "interface/state/tests/state_fixture.h"
#include "platform/channel/dictation_arguments.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Reply;
using channel::Value;

// Runs updates on a loaded state and reads back which native calls they made, in order. The helper
// cuts off the readiness refresh so that a test lists only the pushes belonging to its key.
class SettingsPushTest : public StateFixture {
 protected:
  // The synced flag makes loading ask the system for its launch state instead of setting it. That
  // avoids the first-run writes, which would otherwise stand before the write a test looks for at
  // the front of store.writes.
  SettingsPushTest() { store.rows = {{"language", "en"}, {"launch_at_login_synced", "true"}}; }

  // The native calls of one update, without the readiness refresh that ends every update.
  std::vector<std::string> pushesOf(const std::string& key, const std::string& value) {
    // Drops the calls made while loading, so that what follows belongs to this update alone.
    forgetCalls();
    await(state->settingsPart().updateSetting(key, value));
    std::vector<std::string> methods;
    for (const auto& call : native.calls()) methods.push_back(call.method);
    const std::vector<std::string> refresh = {"status", "setMenu"};
    EXPECT_GE(methods.size(), refresh.size());
    // The expectation above does not stop the function, so this guard keeps the iterator
    // arithmetic inside a list shorter than two.
    if (methods.size() >= refresh.size()) {
      EXPECT_TRUE(std::equal(refresh.begin(), refresh.end(), methods.end() - refresh.size()))
          << "every update ends with the readiness refresh";
      // Only the last two names go. A language change also sends a setMenu of its own, and that
      // one stays in the result.
      methods.resize(methods.size() - refresh.size());
    }
    return methods;
  }
};

// One row of the push table: the setting to change, the native methods expected for it in order,
// and optionally the arguments of the first one.
struct KeyPush {
  const char* key;
  const char* value;
  // Empty for a key that is stored without any push, such as appearance.
  std::vector<std::string> methods;
  // The arguments of the first call, when the row checks them.
  std::optional<Value> firstArguments;
};

class KeyPushTest : public SettingsPushTest, public ::testing::WithParamInterface<KeyPush> {};

TEST_P(KeyPushTest, WritesTheKeyThenPushesWhatItChanges) {
  const KeyPush& row = GetParam();
  loaded();
  const auto methods = pushesOf(std::string(row.key), std::string(row.value));
  EXPECT_EQ(methods, row.methods);
  ASSERT_FALSE(store.writes.empty());
  // The write is compared as raw text, the way the caller gave it, not as the core normalizes it.
  EXPECT_EQ(store.writes.front(), std::make_pair(std::string(row.key), std::string(row.value)));
  // The fixture's call list still includes the refresh, since only the helper's copy was cut. A
  // row should therefore give arguments only when it also expects a method; otherwise the first
  // call would be the refresh's "status".
  if (row.firstArguments) {
    ASSERT_FALSE(native.calls().empty());
    EXPECT_EQ(native.calls().front().arguments, *row.firstArguments)
        << channel::describe(native.calls().front().arguments);
  }
  EXPECT_FALSE(state->settingsPart().error().has_value());
}

// Processing mode, application categories and tones each resend this whole group in this order, so
// a change to the group shows up in three rows.
const std::vector<std::string> kProcessingPush = {
    "setProcessing", "setInputDevice", "setQuicknoteHotkey", "setMenu", "setPolish", "setStt"};

// Each key may appear once, because the key becomes the test's name and names in a suite must be
// unique. The app_context row sets no mode, so its "exact_clean" is what the settings hold without
// a stored one. A language change resends vocabulary, replacements and snippets too, as those are
// listed by language.
INSTANTIATE_TEST_SUITE_P(
    EachKey, KeyPushTest,
    ::testing::Values(
        KeyPush{"language",
                "ko",
                {"setLanguage", "setMenu", "setVocabulary", "setReplacements", "setSnippets"},
                Value::map({{"language", "ko"}})},
        KeyPush{"hotkey", "Ctrl+Shift+Space", {"setHotkey"}, std::nullopt},
        KeyPush{"processing_mode", "polish", kProcessingPush, std::nullopt},
        KeyPush{"app_context", "com.apple.Terminal=chat", kProcessingPush,
                Value::map({{"mode", "exact_clean"},
                            {"appContext", "com.apple.Terminal=chat"},
                            {"tone", ""}})},
        KeyPush{"tone", "chat=formal", kProcessingPush, std::nullopt},
        KeyPush{"trigger_mode", "toggle", {"setTrigger"}, Value::map({{"trigger", "toggle"}})},
        KeyPush{"cancel_key", "f13", {"setCancelKey"}, std::nullopt},
        KeyPush{
            "insertion_mode", "clipboard", {"setInsertion"}, Value::map({{"mode", "clipboard"}})},
        KeyPush{"sound_feedback", "false", {"setSoundFeedback"}, Value::map({{"enabled", false}})},
        KeyPush{"voice_bar", "false", {"setVoiceBar"}, Value::map({{"on", false}})},
        KeyPush{"cloud_dictation",
                "true",
                {"setStt"},
                Value::map({{"url", kRelayBase}, {"token", ""}})},
        KeyPush{"input_device",
                "USB Mic",
                {"setInputDevice"},
                Value::map({{"device", "USB Mic"}, {"fallbacks", Value::List{}}})},
        KeyPush{"history_retention",
                "off",
                {"setHistoryCapture"},
                channel::dictation::kSetHistoryCapture.arguments(false)},
        KeyPush{"launch_at_login", "false", {"setLaunchAtLogin"}, Value::map({{"enabled", false}})},
        KeyPush{"quicknote_hotkey", "Ctrl+Alt+N", {"setQuicknoteHotkey"}, std::nullopt},
        KeyPush{"appearance", "dark", {}, std::nullopt},
        KeyPush{"sticky_fade_days", "30", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<KeyPush>& info) { return std::string(info.param.key); });

TEST_F(SettingsPushTest, ALanguageChangeReadsTheNewDictionaryBeforePushingTheVocabulary) {
  // Stored under "ko" only, so the English load cannot have brought it in.
  store.terms[std::string("ko")] = {
      native::DictionaryEntry{3, std::string("퀜드릴"), std::nullopt, std::nullopt}};
  loaded();
  // Without this the lines logged while loading could satisfy the searches below.
  forgetCalls();
  await(state->settingsPart().updateSetting(std::string("language"), std::string("ko")));
  const auto& lines = log->lines;
  const auto read = std::find(lines.begin(), lines.end(), "store:dict_list ko");
  const auto pushed = std::find(lines.begin(), lines.end(), "native:setVocabulary");
  // Both lines must exist before their order means anything, since a missing one yields the end
  // iterator.
  ASSERT_NE(read, lines.end());
  ASSERT_NE(pushed, lines.end());
  // Store and native calls write to one shared log, so the positions give their true order: the
  // Korean list is read first, then pushed.
  EXPECT_LT(read, pushed);
  EXPECT_EQ(native.callsOf("setVocabulary").back(),
            Value::map({{"terms", Value::list({"퀜드릴"})}}));
  ASSERT_EQ(state->vocabularyPart().terms().size(), 1u);
  // The id shows that the state holds the stored entry itself and not just a matching word.
  EXPECT_EQ(state->vocabularyPart().terms()[0].id, 3);
}

TEST_F(SettingsPushTest, ARefusedShortcutLeavesItsProblemAndAnAcceptedOneClearsIt) {
  loaded();
  // False is the native end refusing the combination; the state turns it into the problem
  // "unsupported_combo".
  native.answer("setHotkey", Value(false));
  await(
      state->settingsPart().updateSetting(std::string("hotkey"), std::string("Ctrl+Shift+Space")));
  EXPECT_EQ(state->readinessPart().hotkeyProblem(), std::string("unsupported_combo"));
  // The next accepted shortcut has to remove the problem, or the old refusal would stay visible
  // beside a working key.
  native.answer("setHotkey", Value(true));
  await(state->settingsPart().updateSetting(std::string("hotkey"), std::string("Ctrl+Shift+K")));
  EXPECT_FALSE(state->readinessPart().hotkeyProblem().has_value());
}

TEST_F(SettingsPushTest, TurningCloudDictationOffSendsAnEmptyAddressAndCredential) {
  AppStateCompanions companions;
  // The state gets its credential through this companion, and the push that turns the feature on
  // carries it.
  companions.relayCredential = [] { return std::string("token-1"); };
  make(std::move(companions));
  loaded();
  await(state->settingsPart().updateSetting(std::string("cloud_dictation"), std::string("true")));
  EXPECT_TRUE(state->settingsPart().cloudDictation());
  EXPECT_EQ(native.callsOf("setStt").back(),
            Value::map({{"url", kRelayBase}, {"token", "token-1"}}));
  // The native end answers false to the push that switches off, and the ready flag must then be
  // false as well.
  native.answer("setStt", Value(false));
  await(state->settingsPart().updateSetting(std::string("cloud_dictation"), std::string("false")));
  EXPECT_FALSE(state->settingsPart().cloudDictation());
  // The companion would still hand out "token-1", so the empty token shows that switching off
  // withholds it.
  EXPECT_EQ(native.callsOf("setStt").back(), Value::map({{"url", ""}, {"token", ""}}));
  EXPECT_FALSE(state->settingsPart().cloudSttReady());
}

TEST_F(SettingsPushTest, WithNoRelayAddressCloudDictationAndPolishStayOffAndNeverAskACredential) {
  // Both stored rows ask for features that need the relay, so each would show if a missing address
  // were ignored.
  store.rows[std::string("cloud_dictation")] = "true";
  store.rows[std::string("processing_mode")] = "polish";
  int credentialReads = 0;
  AppStateCompanions companions;
  companions.relayCredential = [&credentialReads] {
    // Counts reads over the load and the later update together; the check at the end expects none.
    ++credentialReads;
    return std::string("token-1");
  };
  // Set before the state is made and loaded, so that loading already runs without an address.
  withoutRelay = true;
  make(std::move(companions));
  loaded();
  EXPECT_FALSE(state->settingsPart().relayBuiltIn());
  EXPECT_FALSE(state->settingsPart().cloudDictation())
      << "a stored true does not turn a missing relay on";
  ASSERT_FALSE(native.callsOf("setStt").empty());
  EXPECT_EQ(native.callsOf("setStt").back(), Value::map({{"url", ""}, {"token", ""}}));
  ASSERT_FALSE(native.callsOf("setPolish").empty());
  // Only the token matters here; the other arguments of setPolish are left open.
  EXPECT_EQ(native.callsOf("setPolish").back().asMap().at("token"), Value(""));

  // Asking again by hand must end like the stored row did: off, with an empty address and token.
  await(state->settingsPart().updateSetting(std::string("cloud_dictation"), std::string("true")));
  EXPECT_FALSE(state->settingsPart().cloudDictation());
  EXPECT_EQ(native.callsOf("setStt").back(), Value::map({{"url", ""}, {"token", ""}}));
  EXPECT_EQ(credentialReads, 0);
}

TEST_F(SettingsPushTest, AStoreFailureBecomesTheVisibleErrorAndStopsTheUpdate) {
  loaded();
  // Scripted after loading, so the count of 1 means the write of the update below and not a
  // request of the load.
  store.failWithCore("settings_set", 1, "disk I/O error");
  forgetCalls();
  const int before = notifications;
  await(state->settingsPart().updateSetting(std::string("voice_bar"), std::string("false")));
  EXPECT_EQ(state->settingsPart().error(), std::string("disk I/O error"));
  // The update stops at the failed write: no setVoiceBar, and not even the readiness refresh that
  // otherwise ends an update.
  EXPECT_TRUE(native.calls().empty());
  // One notification, which lets listeners show the error.
  EXPECT_EQ(notifications, before + 1);
}

TEST_F(SettingsPushTest, AFailureOtherThanTheCoresReachesTheCallerUnannounced) {
  loaded();
  // The failure sits on the settings read, not on the write, and is not a CoreException. Only the
  // core's own failures become the visible error.
  store.failOn("settings_get_all", 1, [] { throw native::TypeError("kv is missing"); });
  const int before = notifications;
  const auto outcome =
      await(state->settingsPart().updateSetting(std::string("voice_bar"), std::string("false")));
  // The exception comes out of the awaited task, so the caller has to handle it; listeners hear
  // nothing.
  EXPECT_TRUE(outcome.error);
  EXPECT_EQ(notifications, before);
}

TEST_F(SettingsPushTest, APickFromTheStatusMenuUpdatesTheMatchingSetting) {
  loaded();
  forgetCalls();
  // Events have no task to await, so the test waits until both writes have arrived and then lets
  // the remaining work settle.
  native.sendEvent("pickLanguage", Value::map({{"language", "ja"}}));
  native.sendEvent("pickProcessing", Value::map({{"mode", "verbatim"}}));
  // An assertion that stops the test, because the checks below index the first two writes.
  ASSERT_TRUE(spinUntil([&] { return store.writes.size() >= 2; }));
  settle();
  EXPECT_EQ(store.writes[0], std::make_pair(std::string("language"), std::string("ja")));
  EXPECT_EQ(store.writes[1],
            std::make_pair(std::string("processing_mode"), std::string("verbatim")));
  // The settings must hold the picks as well, not just the store.
  EXPECT_EQ(state->settingsPart().settings()->language, "ja");
  EXPECT_EQ(state->settingsPart().settings()->processing, "verbatim");
}

// --- The full push ---

TEST_F(SettingsPushTest, TheFullPushActivatesFirstWithTheSessionSettings) {
  // Each row sets a value the activation call has to carry, so an activation sent before the
  // settings are read would not match.
  store.rows[std::string("trigger_mode")] = std::string("toggle");
  store.rows[std::string("cancel_key")] = std::string("f13");
  store.rows[std::string("local_asr_engine")] = std::string("qwen");
  store.rows[std::string("processing_mode")] = std::string("polish");
  loaded();
  ASSERT_FALSE(native.calls().empty());
  EXPECT_EQ(native.calls().front().method, "activate");
  // Engine and shortcut are taken from the loaded settings, as the core decides how they are
  // spelled or filled in. The rest is written out, which also fixes the names: row trigger_mode
  // travels as "trigger" and cancel_key as "cancelKey".
  const Value expected =
      Value::map({{"localAsrEngine", state->settingsPart().settings()->localAsrEngine},
                  {"language", "en"},
                  {"hotkey", state->settingsPart().settings()->hotkey},
                  {"processing", "polish"},
                  {"trigger", "toggle"},
                  {"cancelKey", "f13"}});
  EXPECT_EQ(native.calls().front().arguments, expected)
      << channel::describe(native.calls().front().arguments);
}

TEST_F(SettingsPushTest, TheFullPushSendsHistoryCaptureOffOnlyForRetentionOff) {
  store.rows[std::string("history_retention")] = std::string("off");
  loaded();
  // The first push counts, so capture must be off from the start and not corrected by a later
  // call.
  EXPECT_EQ(native.callsOf("setHistoryCapture").front(),
            channel::dictation::kSetHistoryCapture.arguments(false));
  EXPECT_TRUE(store.prunes.empty()) << "retention off prunes nothing";
}

TEST_F(SettingsPushTest, AnInvalidStoredRetentionIsReadAsTheCoresLoadReadsIt) {
  // What the core's own load makes of the same row, with the core's reason.
  const native::AppSettings core = [] {
    // A separate store with its own log works out the expected value, so the test follows the
    // core's default instead of naming it.
    ScriptedStore alone{std::make_shared<CallLog>()};
    alone.rows = {{"history_retention", "90 days"}};
    return alone.normalized();
  }();
  // "90 days" is refused because the form is a number followed directly by d, as the reason
  // checked below says.
  store.rows[std::string("history_retention")] = std::string("90 days");
  loaded();
  ASSERT_TRUE(state->settingsPart().settings());
  EXPECT_EQ(state->settingsPart().settings()->history, core.history);
  const auto& reverted = state->settingsPart().settings()->reverted;
  // The core lists each stored value it replaced with its key and reason, so the row is searched
  // by key and not by position.
  const auto issue = std::find_if(reverted.begin(), reverted.end(),
                                  [](const auto& r) { return r.key == "history_retention"; });
  ASSERT_NE(issue, reverted.end());
  EXPECT_EQ(issue->reason, "expected off, forever, or Nd (1-3650)");
  // Capture follows the value the core fell back to, not the refused text.
  EXPECT_EQ(native.callsOf("setHistoryCapture").front(),
            channel::dictation::kSetHistoryCapture.arguments(core.history != "off"));
}

// --- Launch at login ---

struct LoginCase {
  const char* name;
  // Whether an earlier run already settled the flag with the system; this decides which native
  // method is expected.
  bool synced;
  bool requested;
  // What the system reports; nullopt stands for a null answer.
  std::optional<bool> systemAnswer;
  const char* askedMethod;
  // The complete list of writes in order, empty when nothing may be stored.
  std::vector<std::pair<std::string, std::string>> writes;
  bool storedAfter;
};

class LaunchAtLoginTest : public SettingsPushTest,
                          public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LaunchAtLoginTest, ReconcilesTheStoredFlagWithTheSystem) {
  const LoginCase& row = GetParam();
  store.rows[std::string("launch_at_login_synced")] = row.synced ? "true" : "false";
  store.rows[std::string("launch_at_login")] = row.requested ? "true" : "false";
  const Value answer = row.systemAnswer ? Value(*row.systemAnswer) : Value();
  // Both methods get the same answer, so calling the wrong one would not show in the result; the
  // call counts below catch it.
  native.answer("setLaunchAtLogin", answer);
  native.answer("launchAtLogin", answer);
  loaded();
  EXPECT_EQ(native.callsOf(row.askedMethod).size(), 1u);
  // The other method must not be called: a first run sets the system's state, and a later run only
  // reads it.
  EXPECT_EQ(native.callsOf(row.synced ? "setLaunchAtLogin" : "launchAtLogin").size(), 0u);
  if (!row.synced) {
    EXPECT_EQ(native.callsOf("setLaunchAtLogin").front(), Value::map({{"enabled", row.requested}}));
  }
  // Comparing the whole list makes any extra write fail, such as storing a flag that already
  // agrees.
  EXPECT_EQ(store.writes, row.writes);
  EXPECT_EQ(state->settingsPart().settings()->launchAtLogin, row.storedAfter);
}

using Writes = std::vector<std::pair<std::string, std::string>>;
// On a first run the stored flag is requested from the system; the synced mark is written first,
// then the flag if it was refused. On later runs the system's state wins, so a stored true becomes
// false when the system says off. A null answer writes nothing in either case, which leaves an
// unsynced first run unsynced.
INSTANTIATE_TEST_SUITE_P(
    FirstAndLaterRuns, LaunchAtLoginTest,
    ::testing::Values(
        LoginCase{"first_run_accepted", false, true, true, "setLaunchAtLogin",
                  Writes{{"launch_at_login_synced", "true"}}, true},
        LoginCase{"first_run_refused", false, true, false, "setLaunchAtLogin",
                  Writes{{"launch_at_login_synced", "true"}, {"launch_at_login", "false"}}, false},
        LoginCase{"first_run_unanswered", false, true, std::nullopt, "setLaunchAtLogin", Writes{},
                  true},
        LoginCase{"later_run_system_turned_off", true, true, false, "launchAtLogin",
                  Writes{{"launch_at_login", "false"}}, false},
        LoginCase{"later_run_system_turned_on", true, false, true, "launchAtLogin",
                  Writes{{"launch_at_login", "true"}}, true},
        LoginCase{"later_run_agrees", true, true, true, "launchAtLogin", Writes{}, true},
        LoginCase{"later_run_unanswered", true, false, std::nullopt, "launchAtLogin", Writes{},
                  false}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsPushTest, AChangedLaunchFlagThatTheSystemRefusesIsStoredBack) {
  loaded();
  native.answer("setLaunchAtLogin", Value(false));
  await(state->settingsPart().updateSetting(std::string("launch_at_login"), std::string("true")));
  // The requested "true" is stored first, so the last write has to be the correction.
  EXPECT_EQ(store.writes.back(),
            std::make_pair(std::string("launch_at_login"), std::string("false")));
  EXPECT_FALSE(state->settingsPart().settings()->launchAtLogin);
}

// --- Overrides ---

TEST_F(SettingsPushTest, ChoosingAToneAgainKeepsTheCategoryInItsPlace) {
  loaded();
  await(state->settingsPart().setTone(std::string("chat"), std::string("casual")));
  await(state->settingsPart().setTone(std::string("writing"), std::string("formal")));
  // The category is already first in "chat=casual;writing=formal", so its value changes there and
  // the order stays.
  await(state->settingsPart().setTone(std::string("chat"), std::string("neutral")));
  ASSERT_EQ(store.writes.size(), 3u);
  EXPECT_EQ(store.writes[0].second, "chat=casual");
  EXPECT_EQ(store.writes[1].second, "chat=casual;writing=formal");
  EXPECT_EQ(store.writes[2].second, "chat=neutral;writing=formal");
  // The push carries the whole list of tones, not only the changed one.
  EXPECT_EQ(native.callsOf("setProcessing").back().find("tone")->asText(),
            "chat=neutral;writing=formal");
}

TEST_F(SettingsPushTest, AnApplicationCategoryIsStoredAmongTheOtherOverrides) {
  loaded();
  await(state->settingsPart().setAppCategory(std::string("com.example.notes"),
                                             std::string("writing")));
  await(
      state->settingsPart().setAppCategory(std::string("com.example.notes"), std::string("chat")));
  // A second choice for the same application replaces its entry, so the stored text keeps one
  // entry instead of growing to two.
  ASSERT_EQ(store.writes.size(), 2u);
  EXPECT_EQ(store.writes[0],
            std::make_pair(std::string("app_context"), std::string("com.example.notes=writing")));
  EXPECT_EQ(store.writes[1].second, "com.example.notes=chat");
}

// --- Input devices ---

TEST_F(SettingsPushTest, PickingTheSystemDeviceWritesOnlyTheDevice) {
  store.rows[std::string("input_device_recent")] = std::string("USB Mic");
  loaded();
  await(state->settingsPart().pickInputDevice(std::string("system")));
  // "system" is not remembered as a recent device, so input_device_recent keeps "USB Mic" and gets
  // no write.
  EXPECT_EQ(store.writes, (Writes{{std::string("input_device"), std::string("system")}}));
}

TEST_F(SettingsPushTest, PickingAFifthDeviceDropsTheOldestRecentOne) {
  // The list holds four names: E goes to the front, A, B and C move back, and D falls out.
  store.rows[std::string("input_device_recent")] = std::string("A,B,C,D");
  loaded();
  await(state->settingsPart().pickInputDevice(std::string("E")));
  ASSERT_EQ(store.writes.size(), 2u);
  EXPECT_EQ(store.writes[0],
            std::make_pair(std::string("input_device_recent"), std::string("E,A,B,C")));
  // The recent list is written before the device, so the push for the device can already carry the
  // new fallbacks.
  EXPECT_EQ(store.writes[1], std::make_pair(std::string("input_device"), std::string("E")));
  // The fallbacks include the picked device itself, in first place.
  EXPECT_EQ(native.callsOf("setInputDevice").back(),
            Value::map({{"device", "E"}, {"fallbacks", Value::list({"E", "A", "B", "C"})}}));
}

TEST_F(SettingsPushTest, PickingARecentDeviceAgainMovesItFirst) {
  // Spaces are trimmed and the empty name and "system" dropped, which leaves A, B, C. Moving C to
  // the front then gives "C,A,B".
  store.rows[std::string("input_device_recent")] = std::string("A, B ,system,,C");
  loaded();
  await(state->settingsPart().pickInputDevice(std::string("C")));
  EXPECT_EQ(store.writes[0].second, "C,A,B");
}

// --- Backup ---

TEST_F(SettingsPushTest, ExportOffersTheDatedNameOfTheFixedClock) {
  loaded();
  native.answer("saveBackup", Value(true));
  const auto outcome = await(state->settingsPart().exportBackupToFile());
  // The value is doubly optional: the outer layer says that the task finished with a result, the
  // inner one is the answer of the save panel.
  ASSERT_TRUE(outcome.value.has_value());
  EXPECT_EQ(*outcome.value, std::optional<bool>(true));
  // The name takes its digits from the fixture's clock, so the test does not depend on the day it
  // runs.
  EXPECT_EQ(native.callsOf("saveBackup").back(),
            Value::map({{"name", "Quendrile-20260305.json"}, {"text", store.backupText}}));
}

TEST_F(SettingsPushTest, ExportAnswersWhatTheSavePanelAnswered) {
  loaded();
  // False and no answer have to stay apart: the first comes back as false, the second as an empty
  // optional.
  for (const auto& [answer, expected] : std::vector<std::pair<Value, std::optional<bool>>>{
           {Value(false), false}, {Value(), std::nullopt}}) {
    native.answer("saveBackup", answer);
    const auto outcome = await(state->settingsPart().exportBackupToFile());
    ASSERT_TRUE(outcome.value.has_value());
    EXPECT_EQ(*outcome.value, expected);
  }
}

TEST_F(SettingsPushTest, AFailedExportAnswersFalseWithoutAPanel) {
  loaded();
  store.failWithCore("backup_export", 1, "export failed");
  const auto outcome = await(state->settingsPart().exportBackupToFile());
  EXPECT_EQ(*outcome.value, std::optional<bool>(false));
  // Without a backup text there is nothing to save, so the panel must not open.
  EXPECT_TRUE(native.callsOf("saveBackup").empty());
}

TEST_F(SettingsPushTest, ARefusedExportKeepsItsReasonForTheBackupBlock) {
  loaded();
  store.failWithCore("backup_export", 1, "backup too large");
  const auto outcome = await(state->settingsPart().exportBackupToFile());
  EXPECT_EQ(*outcome.value, std::optional<bool>(false));
  // The core's message is kept in backupError(), apart from the general error() that a failed
  // update sets.
  EXPECT_EQ(state->settingsPart().backupError(), std::string("backup too large"));
  EXPECT_TRUE(native.callsOf("saveBackup").empty());
}

TEST_F(SettingsPushTest, AnImportAppliesTheFileAndPushesEverySetting) {
  loaded();
  native.answer("openBackup", Value("{\"format\":\"quendrile.backup\"}"));
  // The scripted import changes this row in the store, so the state can only show it by reading
  // the settings again.
  store.importRows = {{"voice_bar", "false"}};
  store.importAnswer = native::BackupImport{1, 2, 3};
  forgetCalls();
  const auto outcome = await(state->settingsPart().importBackupFromFile());
  ASSERT_TRUE(outcome.value && outcome.value->has_value());
  // The second of the three scripted counts, 1, 2 and 3.
  EXPECT_EQ((*outcome.value)->termsAdded, 2);
  EXPECT_EQ(store.imports, std::vector<std::string>{"{\"format\":\"quendrile.backup\"}"});
  EXPECT_FALSE(state->settingsPart().settings()->voiceBar);
  // The log filter also takes the prefix off, so "native:openBackup" compares as "openBackup".
  const auto methods = log->only("native:");
  ASSERT_GE(methods.size(), 2u);
  EXPECT_EQ(methods[0], "openBackup");
  // Activation directly after the file was picked marks the start of a full push, instead of a
  // push for the changed key alone.
  EXPECT_EQ(methods[1], "activate");
  EXPECT_EQ(native.callsOf("setVoiceBar").back(), Value::map({{"on", false}}));
  EXPECT_FALSE(state->settingsPart().backupError().has_value());
}

TEST_F(SettingsPushTest, AFailedImportShowsItsMessageAndACancelledOneChangesNothing) {
  loaded();
  native.answer("openBackup", Value("not a backup"));
  store.failWithCore("backup_import", 1, "백업 파일을 읽을 수 없습니다");
  auto outcome = await(state->settingsPart().importBackupFromFile());
  // The task finishes normally with an empty result; the reason is found only in backupError().
  EXPECT_EQ(*outcome.value, std::nullopt);
  EXPECT_EQ(state->settingsPart().backupError(), std::string("백업 파일을 읽을 수 없습니다"));

  // A null answer means no file was chosen.
  native.answer("openBackup", Value());
  forgetCalls();
  outcome = await(state->settingsPart().importBackupFromFile());
  EXPECT_EQ(*outcome.value, std::nullopt);
  // The message of the earlier failure stays, since a cancelled import neither sets nor clears it.
  EXPECT_EQ(state->settingsPart().backupError(), std::string("백업 파일을 읽을 수 없습니다"));
  // The log holds a single line, so neither a store request nor a push followed the cancelled
  // panel.
  EXPECT_EQ(log->lines, std::vector<std::string>{"native:openBackup"});
}

// --- Local engine choice ---

TEST_F(SettingsPushTest, TheEngineChoiceIsStoredAndReadBack) {
  loaded();
  const int before = notifications;
  const auto outcome =
      await(state->settingsPart().persistLocalEngine(native::LocalAsrEngine::qwen));
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(store.writes.back(),
            std::make_pair(std::string("local_asr_engine"), std::string("qwen")));
  EXPECT_EQ(state->settingsPart().settings()->localAsrEngine, "qwen");
  // Storing the choice and reading it back announce one change together, not one each.
  EXPECT_EQ(notifications, before + 1);
}

TEST_F(SettingsPushTest, AnEngineChoiceTheStoreDoesNotKeepFails) {
  loaded();
  // The store takes the write but the row reads back as something the core refuses.
  store.failOn("settings_get_all", 1,
               [this] { store.rows[std::string("local_asr_engine")] = std::string("parakeet"); });
  const auto outcome =
      await(state->settingsPart().persistLocalEngine(native::LocalAsrEngine::qwen));
  ASSERT_TRUE(outcome.error);
  // Rethrowing gives access to the type and text; an exception of another type would leave the try
  // block and fail the test.
  try {
    std::rethrow_exception(outcome.error);
  } catch (const native::StateError& error) {
    EXPECT_STREQ(error.what(), "local_engine_not_saved");
  }
  // After the failure the settings must not claim the engine that was asked for.
  EXPECT_EQ(state->settingsPart().settings()->localAsrEngine, "whisper");
}

}  // namespace
}  // namespace quendrile::ui::state::testing
