// The capability snapshot, the shortcut state, the readiness refresh, the first-run shortcut
// and the automatic model preparation of the application state.
#include <gtest/gtest.h>

#include "interface/native/core_exception.h"
#include "interface/state/capability_snapshot.h"
#include "interface/state/tests/state_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;

// --- Status words ---

struct StatusWords {
  // The first three fields are what the native side reports, the microphone as a number and the
  // others as words. The last three are the words expected for them.
  std::int64_t microphone;
  const char* accessibility;
  const char* inputMonitoring;
  const char* microphoneWord;
  const char* accessibilityWord;
  const char* inputMonitoringWord;
};

class StatusWordsTest : public ::testing::TestWithParam<StatusWords> {};

// The three mappings are independent, so a row may combine values freely; it does not have to
// describe one plausible machine.
TEST_P(StatusWordsTest, MapsTheNativeWordsToThePlansWords) {
  const StatusWords& row = GetParam();
  EXPECT_EQ(microphoneWord(row.microphone), row.microphoneWord);
  EXPECT_EQ(accessibilityWord(row.accessibility), row.accessibilityWord);
  EXPECT_EQ(inputMonitoringWord(row.inputMonitoring), row.inputMonitoringWord);
}

// The rows include the fallbacks: the microphone values 0 and 7 both give "not_determined", an
// empty accessibility word gives "denied", and an input monitoring word outside the known ones
// gives "not_determined", while "unknown" gives "restricted".
INSTANTIATE_TEST_SUITE_P(
    Words, StatusWordsTest,
    ::testing::Values(
        StatusWords{3, "grantedButNotWorking", "unknown", "granted", "granted_but_not_working",
                    "restricted"},
        StatusWords{2, "working", "granted", "denied", "granted", "granted"},
        StatusWords{1, "notGranted", "denied", "restricted", "denied", "denied"},
        StatusWords{0, "", "notDetermined", "not_determined", "denied", "not_determined"},
        StatusWords{7, "working", "somethingElse", "not_determined", "granted", "not_determined"}));

struct ModelCase {
  bool present;
  bool loads;
  bool bundled;
  bool pending;
  const char* word;
};

class ModelWordTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelWordTest, TellsTheModelsState) {
  const ModelCase& row = GetParam();
  native::NativeStatus status;
  status.modelPresent = row.present;
  status.modelLoads = row.loads;
  status.modelBundled = row.bundled;
  status.modelPending = row.pending;
  EXPECT_EQ(modelWord(status), row.word);
}

// The rows fix the precedence. A model that is present and loads is "ready" even with the bundled
// and pending flags set, as the last row shows. Present but not loading is "corrupt", or
// "corrupt_bundled" for the bundled copy. Pending is tested on a model that is not present.
INSTANTIATE_TEST_SUITE_P(Models, ModelWordTest,
                         ::testing::Values(ModelCase{true, true, false, false, "ready"},
                                           ModelCase{true, false, false, false, "corrupt"},
                                           ModelCase{true, false, true, false, "corrupt_bundled"},
                                           ModelCase{false, false, false, true, "downloading"},
                                           ModelCase{false, false, false, false, "absent"},
                                           ModelCase{true, true, true, true, "ready"}));

TEST(CapabilitySnapshotTest, TakesTheFactsAndKeepsThePlatformFieldsFromTheStatus) {
  native::NativeStatus status;
  status.microphone = 3;
  status.accessibility = "working";
  status.inputMonitoring = "granted";
  status.imeEnabled = true;
  status.fullAccess = "granted";
  // The facts are given by position: the shortcut word, then cloud polish, account path and signed
  // in. Their order must match the expectations below.
  const native::Capabilities next = capabilitiesFromStatus(
      native::Capabilities{}, status, CapabilityFacts{std::string("conflict"), true, true, false});
  EXPECT_EQ(next.microphone, "granted");
  EXPECT_EQ(next.hotkey, "conflict");
  EXPECT_TRUE(next.cloudPolish);
  EXPECT_TRUE(next.accountPath);
  EXPECT_FALSE(next.signedIn);
  EXPECT_TRUE(next.imeEnabled);
  // The status above does not set this, so it keeps the false of the empty snapshot passed in.
  EXPECT_FALSE(next.imeSelected);
  EXPECT_EQ(next.fullAccess, "granted");
  // No model field was set on the status, and a default status reads as a model that is not there.
  EXPECT_EQ(next.model, "absent");
}

// --- Through the state ---

class PlatformTest : public StateFixture {
 protected:
  PlatformTest() { store.rows = {{"language", "en"}, {"launch_at_login_synced", "true"}}; }
};

TEST_F(PlatformTest, AnEmptyShortcutIsUnsetWithoutAskingTheCore) {
  store.adjustSettings = [](native::AppSettings& settings) { settings.hotkey.clear(); };
  loaded();
  EXPECT_EQ(state->readinessPart().capabilities().hotkey, "unset");
  // The empty log shows that "unset" is decided from the settings alone, without a round trip to
  // the core.
  EXPECT_TRUE(log->only("store:hotkey_check").empty());
}

TEST_F(PlatformTest, TheShortcutStateFollowsTheCoresCheck) {
  loaded();
  EXPECT_EQ(state->readinessPart().capabilities().hotkey, "ok");

  // The state is at "ok" when the check fails, so the second expectation tells a failed check
  // apart from a check that found a conflict.
  store.failWithCore("hotkey_check", 1, "hotkey check failed");
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_EQ(state->readinessPart().capabilities().hotkey, "ok")
      << "a failed check does not count as conflict";
}

TEST_F(PlatformTest, NoStatusKeepsTheLastSnapshot) {
  loaded();
  // A copy, so the comparisons below are with the values from before the refresh and not with the
  // live snapshot.
  const native::Capabilities before = state->readinessPart().capabilities();
  // Makes sure the first snapshot was really filled. Two empty snapshots would also compare equal.
  EXPECT_EQ(before.microphone, "granted");
  native.unanswered("status");
  await(state->readinessPart().refreshFromPlatform());
  // The raw status is dropped while the capabilities derived from the last one stay, so code that
  // needs the status has to handle its absence.
  EXPECT_FALSE(state->readinessPart().nativeStatus().has_value());
  EXPECT_EQ(state->readinessPart().capabilities().microphone, before.microphone);
  EXPECT_EQ(state->readinessPart().capabilities().accessibility, before.accessibility);
  EXPECT_EQ(state->readinessPart().capabilities().model, before.model);
  EXPECT_EQ(state->readinessPart().capabilities().hotkey, before.hotkey);
}

TEST_F(PlatformTest, APlanFailureShowsTheErrorAndKeepsTheOldPlan) {
  loaded();
  ASSERT_TRUE(state->readinessPart().plan().has_value());
  store.failWithCore("onboarding_plan", 1, "the core could not complete the readiness check");
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_EQ(state->settingsPart().error(),
            std::string("the core could not complete the readiness check"));
  EXPECT_TRUE(state->readinessPart().plan().has_value());
  // The scripted failure is used up by the first refresh. This one gets a plan again, and with it
  // the error goes away.
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_FALSE(state->settingsPart().error().has_value());
}

// Three stages on one state: a permission is missing and nothing is retried, then the retry is
// made and fails, then it succeeds.
TEST_F(PlatformTest, AnUnregisteredShortcutIsRetriedOnlyWithBothPermissions) {
  loaded();
  Value::Map status = ScriptedNative::defaultStatus();
  status["hotkeyRegistered"] = false;
  status["accessibility"] = "notGranted";
  native.answer("status", Value(status));
  native.sendEvent("hotkeyUnavailable", Value::map({{"reason", "tap_failed"}}));
  // The event arrives through the event loop, so the test waits for the problem to be recorded
  // before it refreshes.
  ASSERT_TRUE(spinUntil([&] { return state->readinessPart().hotkeyProblem().has_value(); }));
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_TRUE(native.callsOf("retryHotkey").empty());
  EXPECT_EQ(state->readinessPart().hotkeyProblem(), std::string("tap_failed"));

  status["accessibility"] = "working";
  native.answer("status", Value(status));
  native.answer("retryHotkey", Value(false));
  await(state->readinessPart().refreshFromPlatform());
  // The count covers the whole test so far, so one call means that the refresh without
  // accessibility made none.
  EXPECT_EQ(native.callsOf("retryHotkey").size(), 1u);
  EXPECT_TRUE(state->readinessPart().hotkeyRetryFailed());
  // A failed retry keeps the reason from the event. The problem and the failed flag are separate,
  // and both are cleared by a successful retry.
  EXPECT_EQ(state->readinessPart().hotkeyProblem(), std::string("tap_failed"));

  native.answer("retryHotkey", Value(true));
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_FALSE(state->readinessPart().hotkeyRetryFailed());
  EXPECT_FALSE(state->readinessPart().hotkeyProblem().has_value());
}

TEST_F(PlatformTest, PolishAndCloudPushesAreRepeatedOnlyWhenInUse) {
  loaded();
  forgetCalls();
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_TRUE(native.callsOf("setPolish").empty());
  await(state->settingsPart().updateSetting(std::string("processing_mode"), std::string("polish")));
  // The change of mode may push by itself. Dropping those calls leaves just what the refresh
  // repeats.
  forgetCalls();
  await(state->readinessPart().refreshFromPlatform());
  const auto methods = log->only("native:");
  ASSERT_GE(methods.size(), 2u);
  // The two pushes must open the refresh, ahead of its platform reads, hence the fixed positions 0
  // and 1.
  EXPECT_EQ(methods[0], "setPolish");
  EXPECT_EQ(methods[1], "setStt");
}

// --- First-run shortcut ---

struct FirstRunCase {
  const char* name;
  // Edits the default status in place, so a case names just the keys in which it differs.
  std::function<void(Value::Map&)> status;
  bool asks;
  // Empty stands for a native side that does not tell, which must reach the store as unknown and
  // not as false.
  std::optional<bool> fnReachesApps;
  bool globeSwitches;
  std::int64_t sources;
};

// Takes the parameter through WithParamInterface because PlatformTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class FirstRunTest : public PlatformTest, public ::testing::WithParamInterface<FirstRunCase> {};

TEST_P(FirstRunTest, AsksTheStoreOnlyWithAKnownInputSourceCount) {
  const FirstRunCase& row = GetParam();
  store.rows[std::string("first_run_pending")] = std::string("true");
  Value::Map status = ScriptedNative::defaultStatus();
  row.status(status);
  // Must be scripted before loaded(), since the store is asked for the first-run shortcut during
  // the load.
  native.answer("status", Value(status));
  loaded();
  ASSERT_EQ(store.firstRunRequests.size(), row.asks ? 1u : 0u);
  // Without a request there is no element 0 to look at, and the last three fields of such a row
  // are not used.
  if (!row.asks) return;
  EXPECT_EQ(store.firstRunRequests[0].fnReachesApps, row.fnReachesApps);
  EXPECT_EQ(store.firstRunRequests[0].globeSwitchesInputSource, row.globeSwitches);
  EXPECT_EQ(store.firstRunRequests[0].inputSources, row.sources);
}

INSTANTIATE_TEST_SUITE_P(Statuses, FirstRunTest,
                         ::testing::Values(FirstRunCase{"fn_unknown_globe_switches",
                                                        [](Value::Map& s) {
                                                          // The missing key becomes an empty fnReachesApps.
                                                          // The claim "input_source" becomes globeSwitches
                                                          // true, and the count 2 is passed on as it is.
                                                          s.erase("keyboardSeesFn");
                                                          s["fnKeyClaim"] = "input_source";
                                                          s["inputSourceCount"] = 2;
                                                        },
                                                        true, std::nullopt, true, 2},
                                           FirstRunCase{"fn_reaches_apps",
                                                        [](Value::Map& s) {
                                                          // The count is not set here, so the expected 1 comes
                                                          // from the default status. The claim "emoji" is not
                                                          // an input source switch and gives globeSwitches
                                                          // false.
                                                          s["keyboardSeesFn"] = true;
                                                          s["fnKeyClaim"] = "emoji";
                                                        },
                                                        true, true, false, 1},
                                           FirstRunCase{
                                               "no_source_count",
                                               [](Value::Map& s) { s.erase("inputSourceCount"); },
                                               false, std::nullopt, false, 0}),
                         [](const ::testing::TestParamInfo<FirstRunCase>& info) {
                           // googletest accepts only letters, digits and underscores in these
                           // names, so the case names must stay free of spaces and repeats.
                           return std::string(info.param.name);
                         });

TEST_F(PlatformTest, AnAppliedFirstRunShortcutIsReadBackBeforeThePush) {
  store.rows[std::string("first_run_pending")] = std::string("true");
  store.firstRunApplies = std::string("RightAlt");
  loaded();
  const auto activations = native.callsOf("activate");
  ASSERT_FALSE(activations.empty());
  // The first activation must already carry the shortcut that the settings hold after the load. An
  // activation sent before the settings were read back would carry the old one.
  EXPECT_EQ(activations.front().find("hotkey")->asText(), state->settingsPart().settings()->hotkey);
  EXPECT_EQ(store.rows[std::string("hotkey")], "RightAlt");
  const auto& lines = log->lines;
  const auto asked = std::find(lines.begin(), lines.end(), "store:first_run_hotkey");
  ASSERT_NE(asked, lines.end());
  // The very next line has to be the settings read, so no other logged call may slip in between
  // the store's change and the state taking it over.
  EXPECT_EQ(*(asked + 1), "store:settings_get_all");
}

TEST_F(PlatformTest, NoFirstRunWorkOnceTheFirstRunIsOver) {
  loaded();
  EXPECT_TRUE(store.firstRunRequests.empty());
  // A load reads the status once here, because the first-run question, which needs a status of its
  // own, is skipped.
  EXPECT_EQ(log->only("native:status").size(), 1u) << "only the capability read asks the status";
}

// --- Automatic model preparation ---

class ModelPreparationTest : public PlatformTest {
 protected:
  int started = 0;
  // Counts starts instead of downloading anything. It has to be called before loaded(), because an
  // automatic start happens during the load.
  AppState& makeWithDownloader(bool unasked = true) {
    AppStateCompanions companions;
    companions.startModelDownload = [this] { ++started; };
    companions.downloadsModelUnasked = unasked;
    return make(std::move(companions));
  }
};

TEST_F(ModelPreparationTest, NothingStartsUnlessTheBuildAsksForIt) {
  Value::Map status = ScriptedNative::defaultStatus();
  status["modelPresent"] = false;
  status["modelLoads"] = false;
  native.answer("status", Value(status));
  makeWithDownloader(false);
  loaded();
  // Confirms that the plan does ask for the model. Without this, a count of zero would prove
  // nothing about the build's setting.
  ASSERT_EQ(state->readinessPart().plan()->step("model")->action, "download_model");
  // A second refresh gives the start another chance, so the check does not rest on the load alone.
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_EQ(started, 0) << "the plan asks for the model; the user has not";
  EXPECT_FALSE(state->readinessPart().autoPrepareStarted());
}

TEST_F(ModelPreparationTest, StartsOnceWhenThePlanAsksForTheModel) {
  Value::Map status = ScriptedNative::defaultStatus();
  status["modelPresent"] = false;
  status["modelLoads"] = false;
  native.answer("status", Value(status));
  makeWithDownloader();
  loaded();
  // Looks the step up by its id, so the test does not depend on where the core places it in the
  // plan.
  const auto* step = [&]() -> const native::OnboardingStep* {
    for (const auto& s : state->readinessPart().plan()->steps)
      if (s.id == "model") return &s;
    return nullptr;
  }();
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(step->action, "download_model") << "the core's plan for an absent model";
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(state->readinessPart().autoPrepareStarted());
  // The scripted status still reports the model as absent, so the plan asks again. The count stays
  // at 1 because the state remembers that it has started.
  await(state->readinessPart().refreshFromPlatform());
  EXPECT_EQ(started, 1) << "at most once in the life of the state";
}

TEST_F(ModelPreparationTest, DoesNotStartWithoutAModelAddress) {
  Value::Map status = ScriptedNative::defaultStatus();
  status["modelPresent"] = false;
  status["modelURL"] = "";
  native.answer("status", Value(status));
  makeWithDownloader();
  loaded();
  EXPECT_EQ(started, 0);
  // A start that could not happen is not recorded as made, so the one automatic attempt is not
  // used up by a missing address.
  EXPECT_FALSE(state->readinessPart().autoPrepareStarted());
}

TEST_F(ModelPreparationTest, DoesNotStartWhileTheModelIsReady) {
  // The status is left at its default, which describes a usable model, so the plan has no download
  // to ask for.
  makeWithDownloader();
  loaded();
  EXPECT_EQ(started, 0);
}

}  // namespace
}  // namespace quendrile::ui::state::testing
