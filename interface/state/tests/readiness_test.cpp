// The model download through the state (against a model server on 127.0.0.1), the permission
// requests and the grant watch on a scripted pause, the first-sentence gate, the category
// offer for the last application and the pages the readiness steps open.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interface/native/tests/loopback_model_server.h"
#include "interface/state/tests/state_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;
using native::testing::LoopbackModelServer;
using native::testing::modelRoute;

// Exercises the readiness part of the state from the request to its visible result. A test scripts
// the native status, loads the state, drops the calls logged so far and awaits one action; it then
// compares the log, the files on disk and the readiness getters. The status and the disk are
// independent here: a scripted status can call a model absent after its file has arrived, which
// keeps the plan asking. Downloads run through real HTTP, while the waits of the grant watch go
// through a replaceable pause, so its rounds need no real time.
constexpr std::int64_t kMebibyte = 1024 * 1024;

class ReadinessTest : public StateFixture {
 protected:
  ReadinessTest() { store.rows = {{"language", "en"}, {"launch_at_login_synced", "true"}}; }

  // A status whose model comes from the loopback server into a temporary folder.
  Value::Map statusWithServedModel(bool present) {
    // The flag sets both "present" and "loads" in what the native side tells. It puts no file into
    // the folder, so a test may describe a model that is not on disk.
    Value::Map status = ScriptedNative::defaultStatus();
    status["modelPresent"] = present;
    status["modelLoads"] = present;
    status["modelsDirectory"] = modelsFolder();
    status["model"] = "model.bin";
    // Matches the one mebibyte that the tests serve, so the announced size and the body agree.
    status["modelSizeMB"] = 1;
    status["modelURL"] = server.url("/model");
    return status;
  }
  // The server sends the first 64 KiB of the model and then nothing more.
  void serveStalledModel() {
    // Keeps a download in flight for as long as a test needs: progress is reported after the first
    // part, but the body does not complete.
    auto route = modelRoute(200, QByteArray(kMebibyte, 'w'));
    route.stallAfter = 64 * 1024;
    server.route("/model", route);
  }
  // A subfolder that the fixture does not create, so a finished download also shows that missing
  // folders are made.
  std::string modelsFolder() const { return models.filePath("models").toStdString(); }
  std::string modelPath() const { return modelsFolder() + "/model.bin"; }

  QTemporaryDir models;
  LoopbackModelServer server;
};

// --- The platform refresh ---

TEST_F(ReadinessTest, ARefreshReadsThePlatformInItsOrder) {
  struct Case {
    const char* name;
    const char* processing;
    std::vector<std::string> expected;
  };
  // The status is listed twice on purpose, since one refresh reads it twice. The grant watch tests
  // below count on the same pair.
  const std::vector<std::string> reads = {
      "native:inputDevices", "native:lastDictationApp", "native:status", "native:status",
      "store:hotkey_check",  "store:onboarding_plan",   "native:setMenu"};
  std::vector<std::string> withPushes = {"native:setPolish", "native:setStt"};
  // The pushes go in front of the reads, so the expected list for "polish" is setPolish, setStt
  // and then the same seven entries.
  withPushes.insert(withPushes.end(), reads.begin(), reads.end());
  const Case cases[] = {
      {"exact clean: nothing to push again", "exact_clean", reads},
      {"polish: the relay credential goes again first", "polish", withPushes},
  };
  loaded();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    await(state->settingsPart().updateSetting(std::string("processing_mode"),
                                              std::string(c.processing)));
    // The change of setting logs its own calls. They must go first, because the whole log is
    // compared below and one extra line would fail it.
    forgetCalls();
    await(state->readinessPart().refreshFromPlatform());
    EXPECT_EQ(log->lines, c.expected);
  }
}

// --- The model download ---

TEST_F(ReadinessTest, ADownloadPutsTheModelInPlaceThenActivatesAndRefreshes) {
  const QByteArray body(kMebibyte, 'w');
  server.route("/model", modelRoute(200, body));
  native.answer("status", Value(statusWithServedModel(true)));
  loaded();
  std::vector<std::optional<double>> seen;
  bool downloadSeen = false;
  // The download and its progress are cleared when the task ends, so they can only be observed
  // from the change signal while it runs.
  QObject::connect(state.get(), &AppState::changed, [&] {
    if (state->readinessPart().download()) downloadSeen = true;
    if (state->readinessPart().downloadProgress())
      seen.push_back(state->readinessPart().downloadProgress());
  });
  forgetCalls();

  await(state->readinessPart().downloadModel());

  EXPECT_TRUE(downloadSeen);
  ASSERT_FALSE(seen.empty());
  // The last progress value is a fraction of the whole: one mebibyte received of one mebibyte
  // gives 1.0.
  EXPECT_EQ(seen.back(), 1.0);
  EXPECT_EQ(std::filesystem::file_size(modelPath()), static_cast<std::uintmax_t>(kMebibyte));
  // The body is collected under the ".part" name. Its absence shows that the finished file took
  // the final name and that no working copy stayed behind.
  EXPECT_FALSE(std::filesystem::exists(modelPath() + ".part"));
  EXPECT_EQ(state->readinessPart().download(), nullptr);
  EXPECT_FALSE(state->readinessPart().downloadProgress().has_value());
  EXPECT_FALSE(state->readinessPart().downloadError().has_value());

  const auto activations = native.callsOf("activate");
  ASSERT_EQ(activations.size(), 1u);
  // The whole argument map is compared, so an activation after a download must carry the engine
  // and nothing else.
  EXPECT_EQ(activations[0], Value::map({{"localAsrEngine", "whisper"}}));
  // Activation first, then the platform refresh (devices, last app, status twice, plan).
  const auto methods = log->only("native:");
  ASSERT_GE(methods.size(), 5u);
  EXPECT_EQ(methods[0], "activate");
  EXPECT_EQ(methods[1], "inputDevices");
  EXPECT_EQ(methods[2], "lastDictationApp");
  EXPECT_EQ(methods[3], "status");
  EXPECT_EQ(log->only("store:onboarding_plan").size(), 1u);
}

TEST_F(ReadinessTest, DownloadFailuresBecomeTheDownloadError) {
  struct Case {
    const char* name;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"not found", 404, "The model server returned 404."},
      {"unavailable", 503, "The model server returned 503."},
  };
  native.answer("status", Value(statusWithServedModel(true)));
  loaded();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.route("/model", modelRoute(c.status, "no"));
    // Each round counts its own calls. Without this, the plan count of the second case would
    // include the first.
    forgetCalls();
    await(state->readinessPart().downloadModel());
    EXPECT_EQ(state->readinessPart().downloadError(), c.error);
    EXPECT_EQ(state->readinessPart().download(), nullptr);
    // A failed download must not activate anything, yet the refresh after it still runs and reads
    // the plan once.
    EXPECT_TRUE(native.callsOf("activate").empty());
    EXPECT_EQ(log->only("store:onboarding_plan").size(), 1u) << "refreshed all the same";
  }
  // A later success clears the error.
  server.route("/model", modelRoute(200, QByteArray(kMebibyte, 'w')));
  await(state->readinessPart().downloadModel());
  EXPECT_FALSE(state->readinessPart().downloadError().has_value());
}

TEST_F(ReadinessTest, WithoutAModelAddressTheUnsupportedTextShows) {
  Value::Map status = ScriptedNative::defaultStatus();
  status["modelURL"] = "";
  native.answer("status", Value(status));

  // Before any plan: no text to show.
  make();
  // The state is made but not loaded, so there is no plan to take the text from and the error
  // stays empty.
  await(state->readinessPart().downloadModel());
  EXPECT_FALSE(state->readinessPart().downloadError().has_value());
  EXPECT_EQ(native.callsOf("status").size(), 1u) << "no status kept yet: a fresh one is read";

  loaded();
  await(state->readinessPart().downloadModel());
  ASSERT_TRUE(state->readinessPart().downloadError().has_value());
  EXPECT_EQ(*state->readinessPart().downloadError(),
            state->readinessPart().plan()->settings.text("model_unsupported"));
  // Keeps the comparison above from passing on two empty texts.
  EXPECT_FALSE(state->readinessPart().downloadError()->empty());
  // Without an address the download ends before any request is sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ReadinessTest, TheAutomaticDownloadStartsOnceWithTheStatesOwnDownloader) {
  server.route("/model", modelRoute(200, QByteArray(kMebibyte, 'w')));
  // The model stays absent as far as the native side tells, so the plan keeps asking for it.
  native.answer("status", Value(statusWithServedModel(false)));
  AppStateCompanions companions;
  // No startModelDownload companion is given, so the state's own downloader runs and the server
  // sees a real request.
  companions.downloadsModelUnasked = true;
  make(std::move(companions));
  bool downloading = false;
  // Latches the fact that a download was there. It may have come and gone by the time the test
  // looks.
  QObject::connect(state.get(), &AppState::changed,
                   [&] { downloading |= !!state->readinessPart().download(); });
  loaded();
  EXPECT_TRUE(state->readinessPart().autoPrepareStarted());
  EXPECT_TRUE(downloading);
  ASSERT_TRUE(spinUntil([&] { return !state->readinessPart().download(); }));
  // The status still tells of an absent model, so each of these refreshes is a chance for a second
  // automatic download.
  await(state->readinessPart().refreshFromPlatform());
  await(state->readinessPart().refreshFromPlatform());
  settle();
  // One request in all: the finished download and the later refreshes did not start another,
  // though the plan still asks.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(modelPath()));
}

// --- A model file put in place by hand ---

TEST_F(ReadinessTest, TheDamagedModelPathFollowsTheNativeStatus) {
  struct Case {
    const char* name;
    // A path is expected only for a model that is present, does not load and is not the bundled
    // copy. Changing one of the three flags leaves it empty.
    bool present, loads, bundled;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"there and not loading", true, false, false, "/models/model.bin"},
      {"there and loading", true, true, false, std::nullopt},
      {"not there", false, false, false, std::nullopt},
      {"the copy installed with the application", true, false, true, std::nullopt},
  };
  loaded();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value::Map status = ScriptedNative::defaultStatus();
    // Ends in a slash on purpose: the expected path has a single slash between the folder and the
    // file name.
    status["modelsDirectory"] = "/models/";
    status["model"] = "model.bin";
    status["modelPresent"] = c.present;
    status["modelLoads"] = c.loads;
    status["modelBundled"] = c.bundled;
    native.answer("status", Value(status));
    await(state->readinessPart().refreshFromPlatform());
    EXPECT_EQ(state->readinessPart().damagedModelPath(), c.path);
  }
}

TEST_F(ReadinessTest, CheckingTheModelLoadsItAgainThenRefreshes) {
  // No route is set on the server, so the download below fails and leaves an error for
  // checkModel() to clear.
  native.answer("status", Value(statusWithServedModel(false)));
  loaded();
  await(
      state->readinessPart().downloadModel());  // nothing served: the failure stays under the step
  ASSERT_TRUE(state->readinessPart().downloadError().has_value());
  forgetCalls();
  await(state->readinessPart().checkModel());
  EXPECT_FALSE(state->readinessPart().downloadError().has_value());
  const std::vector<std::string> calls = log->only("native:");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "activate") << "the native side reads the folder first";
  EXPECT_EQ(log->only("store:onboarding_plan").size(), 1u) << "then the plan follows";
}

TEST_F(ReadinessTest, CheckingTheModelWaitsForARunningDownload) {
  serveStalledModel();
  native.answer("status", Value(statusWithServedModel(false)));
  loaded();
  // Started without being awaited, so the test can go on while the download is under way. Awaiting
  // it here would block on the stalled body.
  auto running = start(state->readinessPart().downloadModel());
  // Progress proves that the transfer has really begun. Without this wait, checkModel() might run
  // before there is a download.
  ASSERT_TRUE(spinUntil([&] { return state->readinessPart().downloadProgress().has_value(); }));
  forgetCalls();
  await(state->readinessPart().checkModel());
  EXPECT_TRUE(log->lines.empty()) << "the download in flight is not disturbed";
  // The stalled body does not finish by itself, so disposal is what ends the task. The test then
  // waits for it to settle before the fixture goes away.
  state->dispose();
  ASSERT_TRUE(spinUntil([&] { return running->settled; }));
}

TEST_F(ReadinessTest, DisposingCancelsTheRunningDownload) {
  serveStalledModel();
  native.answer("status", Value(statusWithServedModel(true)));
  loaded();
  forgetCalls();
  auto running = start(state->readinessPart().downloadModel());
  ASSERT_TRUE(spinUntil([&] { return state->readinessPart().downloadProgress().has_value(); }));
  state->dispose();
  ASSERT_TRUE(spinUntil([&] { return running->settled; }));
  // The cancellation is reported as a download error, but the partial file is removed and nothing
  // is activated.
  EXPECT_EQ(state->readinessPart().downloadError(), std::string("Download cancelled."));
  EXPECT_FALSE(std::filesystem::exists(modelPath() + ".part"));
  EXPECT_TRUE(native.callsOf("activate").empty());
}

// --- Permissions ---

class GrantWatchTest : public ReadinessTest {
 protected:
  // Input Monitoring turns granted on the `grantedAtRefresh`-th platform refresh (0: never).
  void grantOnRefresh(int grantedAtRefresh) {
    native.answer("status", [this, grantedAtRefresh](const Value&) {
      // Counted before use, so reads 1 and 2 give refresh 1, and reads 5 and 6 give refresh 3.
      // With grantedAtRefresh 3 the grant first shows at read 5.
      ++statusReads;
      // Each refresh reads the status twice; the second read is the one kept.
      const int refresh = (statusReads + 1) / 2;
      Value::Map status = ScriptedNative::defaultStatus();
      status["inputMonitoring"] =
          grantedAtRefresh > 0 && refresh >= grantedAtRefresh ? "granted" : "denied";
      return channel::Reply(Value(status));
    });
  }
  AppState& makeWithPause() {
    AppStateCompanions companions;
    // Records the requested wait and returns at once, so the 39 pauses of half a second in the
    // longest case do not cost 19.5 seconds.
    companions.pause = [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
      pauses.push_back(wait);
      co_return;
    };
    return make(std::move(companions));
  }
  int statusReads = 0;
  std::vector<std::chrono::milliseconds> pauses;
};

TEST_F(GrantWatchTest, StopsAtTheFirstRefreshThatSeesTheGrant) {
  struct Case {
    const char* name;
    int grantedAtRefresh;
    std::size_t refreshes;
    // One less than the refreshes, because a pause lies between two looks: three looks need two
    // pauses, and the fortieth look is not followed by one.
    std::size_t pauses;
  };
  const Case cases[] = {
      {"granted at once", 1, 1, 0},
      {"granted on the third look", 3, 3, 2},
      {"never granted: gives up after 40 rounds", 0, 40, 39},
  };
  makeWithPause();
  loaded();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count must start from zero for each case, otherwise the reads of an earlier case would
    // move the refresh at which the grant appears.
    statusReads = 0;
    pauses.clear();
    grantOnRefresh(c.grantedAtRefresh);
    forgetCalls();
    await(state->readinessPart().requestInputMonitoring());
    EXPECT_EQ(native.callsOf("requestInputMonitoring").size(), 1u);
    // Each refresh reads the plan once, so the number of plan reads stands for the number of
    // looks.
    EXPECT_EQ(log->only("store:onboarding_plan").size(), c.refreshes);
    EXPECT_EQ(pauses.size(), c.pauses);
    for (const auto wait : pauses) EXPECT_EQ(wait, std::chrono::milliseconds(500));
  }
}

TEST_F(GrantWatchTest, DisposalEndsTheWatch) {
  AppStateCompanions companions;
  companions.pause = [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
    pauses.push_back(wait);
    // The wait is recorded first, so the size includes the current pause. The sequence is look,
    // pause, look, pause with disposal, and then no third look.
    if (pauses.size() == 2) state->dispose();
    co_return;
  };
  make(std::move(companions));
  loaded();
  // The grant does not come, so disposal is the one thing that can end the watch before its 40
  // rounds.
  grantOnRefresh(0);
  forgetCalls();
  await(state->readinessPart().requestInputMonitoring());
  EXPECT_EQ(pauses.size(), 2u);
  EXPECT_EQ(log->only("store:onboarding_plan").size(), 2u);
}

TEST_F(ReadinessTest, TheMicrophoneRequestIsFollowedByARefresh) {
  loaded();
  forgetCalls();
  await(state->readinessPart().requestMicrophone());
  const auto methods = log->only("native:");
  ASSERT_GE(methods.size(), 2u);
  EXPECT_EQ(methods[0], "requestMicrophone");
  EXPECT_EQ(methods[1], "inputDevices");
  EXPECT_EQ(log->only("store:onboarding_plan").size(), 1u);
}

// --- First sentence ---

TEST_F(ReadinessTest, TheFirstSentenceShowsOnlyWithAReadyPlanAndAPendingFirstRun) {
  struct Case {
    const char* name;
    bool pending;
    bool microphoneGranted;
    bool shows;
  };
  const Case cases[] = {
      {"ready and pending", true, true, true},
      {"ready, not pending", false, true, false},
      {"pending, but the plan is not ready", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.rows["first_run_pending"] = c.pending ? "true" : "false";
    Value::Map status = ScriptedNative::defaultStatus();
    // 3 reads as granted and 2 as denied; the denied microphone is what keeps the plan from being
    // ready.
    status["microphone"] = c.microphoneGranted ? 3 : 2;
    native.answer("status", Value(status));
    // The first round makes the state and the later ones load the same state again, so the gate
    // also has to follow changed rows and a changed status.
    if (!state) {
      loaded();
    } else {
      await(state->load());
    }
    // Checks the precondition of the case, so a wrong result below points to the gate and not to
    // the plan.
    ASSERT_EQ(state->readinessPart().plan()->ready, c.microphoneGranted);
    EXPECT_EQ(state->readinessPart().showsFirstSentence(), c.shows);
  }
}

TEST_F(ReadinessTest, FinishingTheFirstRunStoresItAndHidesTheTrial) {
  store.rows["first_run_pending"] = "true";
  loaded();
  ASSERT_TRUE(state->readinessPart().showsFirstSentence());
  forgetCalls();
  await(state->readinessPart().finishFirstRun());
  EXPECT_TRUE(state->readinessPart().firstRunFinished());
  EXPECT_FALSE(state->readinessPart().showsFirstSentence());
  // Exactly one row is written: finishing the first run touches no other setting.
  ASSERT_EQ(store.writes.size(), 1u);
  EXPECT_EQ(store.writes[0], (std::pair<std::string, std::string>{"first_run_pending", "false"}));
  EXPECT_FALSE(state->settingsPart().settings()->firstRunPending) << "the settings were read again";
  EXPECT_EQ(log->only("store:settings_get_all").size(), 1u);
}

TEST_F(ReadinessTest, AFailedFirstRunWriteShowsTheCoresMessage) {
  store.rows["first_run_pending"] = "true";
  loaded();
  store.failWithCore("settings_set", 1, "local database error: disk I/O error");
  await(state->readinessPart().finishFirstRun());
  EXPECT_EQ(state->settingsPart().error(), std::string("local database error: disk I/O error"));
  // A failed write is shown as an error but does not bring the trial back in this state.
  EXPECT_FALSE(state->readinessPart().showsFirstSentence()) << "the trial goes away all the same";
}

// --- The last application ---

TEST_F(ReadinessTest, TheLastApplicationIsOfferedUntilItHasACategory) {
  native.answer("lastDictationApp",
                Value::map({{"bundleId", "com.example.notes"}, {"label", "Notes"}}));
  loaded();
  // The load alone does not read the last application, so the offer appears only after the
  // explicit refresh below.
  EXPECT_FALSE(state->readinessPart().uncategorizedLastApp().has_value()) << "not read yet";
  await(state->readinessPart().refreshLastDictationApp());
  ASSERT_TRUE(state->readinessPart().uncategorizedLastApp().has_value());
  EXPECT_EQ(state->readinessPart().uncategorizedLastApp()->label, "Notes");

  // The offer ends with the category itself. The last application is not read again in between.
  await(state->settingsPart().setAppCategory(std::string("com.example.notes"),
                                             std::string("writing")));
  EXPECT_FALSE(state->readinessPart().uncategorizedLastApp().has_value());
}

// --- Pages and small actions ---

TEST_F(ReadinessTest, PagesOpenUnderTheirBaseAddresses) {
  AppStateCompanions companions;
  // One base address ends in a slash and the other does not. Both must be joined to the path with
  // a single slash.
  companions.websiteBaseUrl = "https://quendrile.example/";
  companions.consoleBaseUrl = "https://console.quendrile.example";
  make(std::move(companions));
  struct Case {
    const char* name;
    // Takes the state as an argument and returns the task unawaited, so the loop can clear the
    // calls before it runs the action.
    std::function<QCoro::Task<>(AppState&)> open;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"download", [](AppState& s) { return s.readinessPart().openDownloadPage(); },
       "https://quendrile.example/download/"},
      {"privacy", [](AppState& s) { return s.readinessPart().openPrivacy(); },
       "https://quendrile.example/legal/privacy/"},
      {"terms", [](AppState& s) { return s.readinessPart().openTerms(); },
       "https://quendrile.example/legal/terms/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native.clearCalls();
    await(c.open(*state));
    const auto calls = native.callsOf("openURL");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Value::map({{"url", c.url}}));
  }

  struct Destination {
    ConnectionDestination destination;
    // What the native side answers to openURL. Only a true boolean counts as opened: false and the
    // text "yes" both give false, though the address was sent each time.
    Value answer;
    std::string url;
    bool opened;
  };
  const Destination destinations[] = {
      {ConnectionDestination::mcpGuide, Value(true), "https://quendrile.example/docs/mcp/", true},
      {ConnectionDestination::console, Value(true),
       "https://console.quendrile.example/integrations", true},
      {ConnectionDestination::console, Value(false),
       "https://console.quendrile.example/integrations", false},
      {ConnectionDestination::console, Value("yes"),
       "https://console.quendrile.example/integrations", false},
  };
  for (const Destination& d : destinations) {
    SCOPED_TRACE(d.url);
    native.clearCalls();
    native.answer("openURL", d.answer);
    const auto outcome = await(state->readinessPart().openConnectionDestination(d.destination));
    EXPECT_EQ(outcome.value, d.opened);
    const auto calls = native.callsOf("openURL");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Value::map({{"url", d.url}}));
  }
}

TEST_F(ReadinessTest, WithoutABaseAddressNoPageOpens) {
  // No companions are given, so both base addresses are unset. The connection and console pages
  // report false, and no address goes to the native side.
  make();
  await(state->readinessPart().openDownloadPage());
  const auto outcome =
      await(state->readinessPart().openConnectionDestination(ConnectionDestination::console));
  EXPECT_EQ(outcome.value, false);
  const auto console = await(state->readinessPart().openConsolePage("/summaries?summary=x"));
  EXPECT_EQ(console.value, false);
  EXPECT_TRUE(native.callsOf("openURL").empty());
}

TEST_F(ReadinessTest, SmallActions) {
  loaded();
  forgetCalls();
  await(state->readinessPart().openSettings(std::string("input_monitoring")));
  await(state->readinessPart().relaunch());
  const auto panes = native.callsOf("openSettings");
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_EQ(panes[0], Value::map({{"pane", "input_monitoring"}}));
  EXPECT_EQ(native.callsOf("relaunch").size(), 1u);

  // Taken just before the report, so the difference shows that one report notifies once.
  const int before = notifications;
  state->readinessPart().reportUnhandledAction("dance");
  EXPECT_EQ(state->settingsPart().error(), std::string("unhandled onboarding action: dance"));
  EXPECT_EQ(notifications, before + 1);
}

}  // namespace
}  // namespace quendrile::ui::state::testing
