// The root over the scripted native end and the real store in a temporary folder: the boot,
// one test per row of the routing table, the settings requests, the readiness actions, the
// theme from the settings and the release order.
#include "interface/app/quendrile_app.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "interface/app/boot_copy.h"
#include "interface/app/root_navigator.h"
#include "interface/app/tests/root_fixture.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_motion.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_fade.h"
#include "interface/native/store_facade.h"
#include "interface/screens/first_sentence/first_sentence_screen.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::app {
namespace {

using channel::Value;
using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

// Widgets need the full application object before the event loop helpers make a core one.
[[maybe_unused]] const bool kWidgets = [] {
  // QApplication keeps a reference to argc and the argv pointers for as long as it lives, so all
  // three are static. The lambda runs while the program's globals are initialised, before any
  // test, and the application object is never deleted.
  static int argc = 1;
  static char name[] = "interface_app_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}();

class QuendrileAppTest : public testing::RootFixture {
 protected:
  // Screens that record how they were made.
  RootScreens recordingScreens() {
    // No first-sentence factory is set here, so that route still shows the real
    // FirstSentenceScreen, which the shell test checks by its type. The lambdas write into this
    // fixture, and a screen made later replaces the callbacks of an earlier one.
    RootScreens screens;
    screens.onboarding = [this](ui::state::AppState&, std::function<void(QString)> openSettings,
                                std::function<void(native::OnboardingStep)> performStep,
                                RootNavigator&) {
      openSystemSettings = std::move(openSettings);
      performStepAction = std::move(performStep);
      auto* page = new QWidget;
      page->setObjectName("test-onboarding");
      return page;
    };
    screens.home = [this](ui::state::AppState&, std::function<void()> openGeneral) {
      // The parameter has the same name as the field, so `this->` is needed to store the callback
      // in the fixture.
      this->openGeneral = std::move(openGeneral);
      return new QWidget;
    };
    screens.settings = [this](ui::state::AppState&, bool embedded, std::function<void()> onBack) {
      settingsMade.push_back(embedded);
      // Only the pushed page's back action is kept, so making the shell's embedded page never
      // overwrites leaveSettings.
      if (!embedded) leaveSettings = std::move(onBack);
      auto* page = new QWidget;
      page->setObjectName(embedded ? "test-settings-embedded" : "test-settings-page");
      lastSettingsPage = page;
      return page;
    };
    return screens;
  }

  QuendrileApp& startRecording() {
    QuendrileApp& app = start(recordingScreens());
    // The connection is made after start() returns, so a route announced inside start() is not
    // recorded. Capturing `app` by reference holds because the connection ends with the sender.
    QObject::connect(&app, &QuendrileApp::routed, [this, &app](RootRoute route) {
      // The flag is read at the moment of the signal. It separates loading without a state,
      // (loading, false), from loading with one, (loading, true).
      routes.emplace_back(route, app.appState() != nullptr);
    });
    return app;
  }

  // Dereferences without a check: the state is null while the store is still opening and after a
  // boot error, so call this only once a boot has succeeded.
  ui::state::AppState& state() { return *root->appState(); }
  // The widget at the bottom of the navigator's stack, which differs by route. Tests ask for it
  // again after a route change instead of keeping the old pointer.
  QWidget* home() const { return root->navigator()->home(); }
  bool callsOf(const std::string& method) const { return !native->callsOf(method).empty(); }

  // The four callbacks are empty until the matching screen has been made, and calling an empty
  // std::function throws. Tests that rely on a screen having appeared assert the callback first.
  std::function<void(QString)> openSystemSettings;
  std::function<void(native::OnboardingStep)> performStepAction;
  std::function<void()> openGeneral;
  std::function<void()> leaveSettings;
  // One entry per settings page made, true when embedded in the shell and false when pushed over
  // the root. An unchanged size after a second request shows that the page was reused.
  std::vector<bool> settingsMade;
  QWidget* lastSettingsPage = nullptr;
  std::vector<std::pair<RootRoute, bool>> routes;
};

TEST_F(QuendrileAppTest, BootOpensTheDatabaseInTheDataFolderAndLoads) {
  startRecording();
  ASSERT_TRUE(booted());
  EXPECT_EQ(root->databasePath(), folder() + "/quendrile.db");
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder() + "/quendrile.db")));
  ASSERT_NE(root->appState(), nullptr);
  EXPECT_EQ(state().loadState(), ui::state::LoadState::ready);
  EXPECT_EQ(state().context().localeTag, "en-US");
  // The data folder must be the first thing asked for, because the path of the database depends on
  // the answer.
  EXPECT_EQ(log->lines.front(), "native:dataDirectory");
  EXPECT_TRUE(callsOf("activate"));
  EXPECT_FALSE(root->bootError());
  // The marks file lives beside the database.
  EXPECT_EQ(state().context().localMarks.path().toStdString(), folder() + "/marks.json");
}

TEST_F(QuendrileAppTest, AccountFeaturesNeedAnAddressAKeyAndASafeTransport) {
  struct Case {
    const char* base;
    const char* key;
    const char* authState;
  };
  // Each of the first four rows lacks one condition: both values, the key, the address, then
  // https. Only the last row has all of them and reaches signedOut.
  for (const Case& c :
       {Case{"", "", "none"}, Case{"https://auth.example", "", "none"},
        Case{"", "anon-key", "none"}, Case{"http://auth.example", "anon-key", "none"},
        Case{"https://auth.example", "anon-key", "signedOut"}}) {
    accountBaseUrl = c.base;
    accountApiKey = c.key;
    startRecording();
    ASSERT_TRUE(booted());
    ASSERT_NE(state().account(), nullptr);
    EXPECT_EQ(state().account()->authState(), c.authState) << c.base << " " << c.key;
    // The readiness capability has to agree with the account state: accountPath is false for the
    // four "none" rows and true for the last one.
    EXPECT_EQ(state().readinessPart().capabilities().accountPath,
              std::string(c.authState) != "none")
        << c.base;
    // Ends this row's application, so that the next row boots a new one with its own address and
    // key.
    close();
  }
}

// A session is stored in two halves: the expiry and the user in session.json beside the database,
// the tokens in the credential store. Both must be present before the start for the restore to
// find them.
TEST_F(QuendrileAppTest, TheSessionBesideTheDatabaseIsRestoredAfterTheLoad) {
  accountBaseUrl = "https://auth.example";
  accountApiKey = "anon-key";
  {
    QFile file(QString::fromStdString(folder() + "/session.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"expires_at":4102444800,"user_id":"u1","email":"ada@example.com"})");
  }
  credentials.entries[account::SessionStore::secretKey] =
      R"({"access_token":"a1","refresh_token":"r1"})";
  startRecording();
  ASSERT_TRUE(booted());
  // The restore runs after the load, so booted() alone does not show that it has finished; the
  // test spins until the state changes.
  ASSERT_TRUE(ui::state::testing::spinUntil(
      [&] { return state().account()->authState() == std::string("signedIn"); }));
  EXPECT_EQ(state().account()->authSession()->userId, "u1");
  // The access token from the credential store is what the relay is given, which shows that both
  // halves were joined.
  EXPECT_EQ(state().account()->relayCredential(), "a1");
}

TEST_F(QuendrileAppTest, TheRootRegistersTheBundledTypeface) {
  startRecording();
  ASSERT_TRUE(booted());
  // Without it every screen silently falls back to a system face.
  EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Pretendard")));
}

TEST_F(QuendrileAppTest, WithoutADataFolderTheDatabaseIsUnderHome) {
  // A null answer and an empty string must both fall back to the home folder. Each gets its own
  // home, so the second pass cannot find the first one's database.
  for (const Value& answer : {Value(), Value(std::string())}) {
    const QString home = dir.filePath(answer.isNull() ? "home-none" : "home-empty");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    native->answer("dataDirectory", answer);
    startRecording();
    ASSERT_TRUE(booted());
    // The path was settled during the boot, so the old HOME can return before the checks below.
    qputenv("HOME", oldHome);
    EXPECT_EQ(QString::fromStdString(root->databasePath()), home + "/.quendrile/quendrile.db");
    EXPECT_TRUE(QFileInfo::exists(home + "/.quendrile/quendrile.db"));
    EXPECT_EQ(state().loadState(), ui::state::LoadState::ready);
    close();
  }
}

TEST_F(QuendrileAppTest, RouteLoadingWhileNoStateOrTheStateLoads) {
  // The store's opening waits on this shared flag, which lets the test look at the root while no
  // state exists yet.
  holdOpen = std::make_shared<bool>(false);
  startRecording();
  settle();
  EXPECT_EQ(root->route(), RootRoute::loading);
  EXPECT_EQ(root->appState(), nullptr);
  EXPECT_EQ(home()->objectName(), "loading-page");
  *holdOpen = true;
  ASSERT_TRUE(booted());
  // Shown again once the state exists and loads, before the load's outcome.
  const auto loadingWithState =
      std::find(routes.begin(), routes.end(), std::pair(RootRoute::loading, true));
  ASSERT_NE(loadingWithState, routes.end());
  // The search begins at the loading entry that had a state, so a firstSentence route counts only
  // if it came after it.
  EXPECT_NE(std::find(loadingWithState, routes.end(), std::pair(RootRoute::firstSentence, true)),
            routes.end());
}

TEST_F(QuendrileAppTest, RouteBootErrorShowsTheStoresMessageAndRetryBootsAfresh) {
  // A plain file where the data folder should be: the database cannot be opened.
  QFile blocker(dir.filePath("not-a-folder"));
  // Opening for writing creates the file even though nothing is written, and a path below a plain
  // file can never be opened as a database.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  native->answer("dataDirectory", Value(blocker.fileName().toStdString()));
  // The underscore form of the tag still selects the Korean copy for the title and the button; the
  // body is the boot error's text unchanged.
  localeTag = "ko_KR";
  startRecording();
  ASSERT_TRUE(booted());
  ASSERT_EQ(root->route(), RootRoute::bootError);
  ASSERT_TRUE(root->bootError());
  EXPECT_NE(root->bootError()->find("local database"), std::string::npos) << *root->bootError();
  auto* screen = dynamic_cast<design::QdErrorScreen*>(home());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->notice()->titleText()->text(), "Quendrile 를 시작하지 못했습니다");
  EXPECT_EQ(screen->notice()->bodyText()->text().toStdString(), *root->bootError());
  EXPECT_EQ(screen->notice()->actionButton()->label(), "다시 시도");
  // Everything was released: no state, no store, and the channel's handler is gone.
  EXPECT_EQ(root->appState(), nullptr);
  EXPECT_EQ(root->api(), nullptr);
  // The settings subscription exists before the store opens, so it alone is released here: neither
  // a state nor a store was ever made.
  EXPECT_EQ(released, (std::vector<std::string>{"settings-requests"}));
  EXPECT_EQ(opens, 1);

  // A retry asks for the data folder again instead of reusing the old path, so changing the answer
  // is enough to let the second boot succeed. Clearing the calls makes the count of one below
  // belong to the retry.
  native->answer("dataDirectory", Value(folder()));
  native->clearCalls();
  QTest::mouseClick(screen->notice()->actionButton(), Qt::LeftButton);
  // The old error is dropped as soon as the click is handled, before the new boot has finished.
  EXPECT_FALSE(root->bootError());
  ASSERT_TRUE(booted());
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(native->callsOf("dataDirectory").size(), 1u);
  ASSERT_NE(root->api(), nullptr);
  EXPECT_EQ(state().loadState(), ui::state::LoadState::ready);
  EXPECT_EQ(root->route(), RootRoute::firstSentence);
  // The new channel hears native events.
  native->sendEvent("hotkeyUnavailable", Value::map({{"reason", "taken"}}));
  settle();
  EXPECT_EQ(state().readinessPart().hotkeyProblem(), "taken");
}

// A folder of the test's temporary folder that the boot takes as its data folder.
QString dataFolder(const QTemporaryDir& dir, const QString& name) {
  QDir(dir.path()).mkpath(name);
  return dir.filePath(name);
}

// Returns its input so that a caller can write a file and keep the expected content in one
// expression. A file that cannot be opened is passed over silently, which the probe in the
// locked-folder test relies on.
QByteArray writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return bytes;
}

// The bytes differ from run to run, so a caller must keep the returned array to compare with.
// bounded(256) yields 0 to 255, the full range of a byte.
QByteArray randomBytes(int size) {
  QByteArray bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
  return bytes;
}

// Sets or clears the immutable attribute of the folder `path`, as chattr does, without a child
// process. False where the file system or the process's capabilities do not allow it.
bool setImmutable(const QString& path, bool immutable) {
  // The ioctl calls need a descriptor, and O_DIRECTORY makes the open fail if the path is not a
  // folder.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first and only the immutable bit is changed, so the folder's other
  // attributes survive.
  bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (set) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return set;
}

TEST_F(QuendrileAppTest, AnUnreadableDatabaseIsNamedAndANewLibraryKeepsItBeside) {
  // The first case fails at the file's header. The second starts with SQLite's valid 16-byte
  // header string, 15 characters plus the terminating zero that the explicit length includes, so
  // only the content after it is wrong.
  const std::pair<const char*, QByteArray> cases[] = {
      {"random", randomBytes(8192)},
      {"header", QByteArray("SQLite format 3", 16) + randomBytes(8192)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const QString data = dataFolder(dir, name);
    const QString database = data + "/quendrile.db";
    writeFile(database, bytes);
    native->answer("dataDirectory", Value(data.toStdString()));
    startRecording();
    ASSERT_TRUE(booted());
    ASSERT_EQ(root->route(), RootRoute::bootError);
    EXPECT_EQ(root->unreadableDatabase(), database.toStdString());
    auto* screen = dynamic_cast<design::QdErrorScreen*>(home());
    ASSERT_NE(screen, nullptr);
    const QString body = screen->notice()->bodyText()->text();
    EXPECT_TRUE(body.contains(database)) << body.toStdString();
    // SQLite words the failure differently depending on which check stops it, so either message
    // will do.
    EXPECT_TRUE(body.contains("file is not a database") ||
                body.contains("database disk image is malformed"))
        << body.toStdString();
    EXPECT_EQ(screen->notice()->actionButton()->label(), "Start with a new library");

    // This single click has to move the old file aside and boot again; the rest of the loop checks
    // both halves.
    QTest::mouseClick(screen->notice()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(booted());
    EXPECT_FALSE(root->bootError());
    EXPECT_FALSE(root->unreadableDatabase());
    EXPECT_EQ(root->route(), RootRoute::firstSentence);
    EXPECT_EQ(state().loadState(), ui::state::LoadState::ready);
    EXPECT_EQ(root->databasePath(), database.toStdString());
    const QStringList kept =
        QDir(data).entryList({"quendrile.db.damaged-*"}, QDir::Files, QDir::Name);
    // Exactly one file may be set aside. The name must be the database's own followed by eight
    // digits, a dash and six digits, with nothing after them.
    ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    EXPECT_TRUE(
        QRegularExpression("^quendrile\\.db\\.damaged-\\d{8}-\\d{6}$").match(kept[0]).hasMatch())
        << kept[0].toStdString();
    QFile old(data + "/" + kept[0]);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The old library must be kept byte for byte, since the user may still want to recover it.
    EXPECT_EQ(old.readAll(), bytes);
    QFile fresh(database);
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    // The database at the original path is a real new one: it already begins with SQLite's header
    // string, so it is neither empty nor the old random bytes.
    EXPECT_TRUE(fresh.read(16) == QByteArray("SQLite format 3", 16));
    close();
  }
}

TEST_F(QuendrileAppTest, AnUnreadableDatabaseThatCannotBeMovedStaysAndTheScreenSaysWhy) {
  const QString data = dataFolder(dir, "locked");
  const QString database = data + "/quendrile.db";
  const QByteArray bytes = writeFile(database, randomBytes(4096));
  // A folder nothing can be renamed in: read-only, and for the superuser (who ignores the
  // permission) also immutable.
  QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner);
  const bool immutable = ::geteuid() == 0 && setImmutable(data, true);
  // Unlocks the folder on every way out, including a skip or a failed assertion, so that the
  // temporary folder can be deleted. The immutable flag goes first, because permissions cannot be
  // changed while it is set.
  const auto unlock = qScopeGuard([&] {
    if (immutable) setImmutable(data, false);
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  });
  writeFile(data + "/probe", "x");
  // remove() succeeds only if the probe was really created, which means that the lock had no
  // effect. The test is skipped then, as the move would succeed.
  if (QFile::remove(data + "/probe")) GTEST_SKIP() << "this folder cannot be made read-only here";
  native->answer("dataDirectory", Value(data.toStdString()));
  startRecording();
  ASSERT_TRUE(booted());
  ASSERT_EQ(root->unreadableDatabase(), database.toStdString());
  auto* screen = dynamic_cast<design::QdErrorScreen*>(home());
  ASSERT_NE(screen, nullptr);
  QTest::mouseClick(screen->notice()->actionButton(), Qt::LeftButton);
  settle();

  EXPECT_EQ(root->route(), RootRoute::bootError);
  // Still one open: when the move fails, the root does not boot again over the same file.
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(root->unreadableDatabase(), database.toStdString());
  // The screen is fetched again because the message has changed and the earlier widget may have
  // been replaced.
  screen = dynamic_cast<design::QdErrorScreen*>(home());
  ASSERT_NE(screen, nullptr);
  const std::string body = screen->notice()->bodyText()->text().toStdString();
  EXPECT_EQ(body, *root->bootError());
  EXPECT_NE(body.find(database.toStdString()), std::string::npos) << body;
  EXPECT_NE(body.find("could not be moved aside, so it was left as it is: cannot rename " +
                      database.toStdString()),
            std::string::npos)
      << body;
  EXPECT_EQ(screen->notice()->actionButton()->label(), "Start with a new library");
  // Nothing else may be left in the folder, neither a partial copy nor a new database.
  EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList({"quendrile.db"}));
  QFile kept(database);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), bytes);
}

TEST_F(QuendrileAppTest, OtherBootErrorsOfferOnlyTryAgain) {
  // A folder where the database file should be: the store cannot open it, but it is no
  // damaged library.
  const QString data = dataFolder(dir, "folder-at-database");
  QDir(data).mkpath("quendrile.db");
  native->answer("dataDirectory", Value(data.toStdString()));
  startRecording();
  ASSERT_TRUE(booted());
  ASSERT_EQ(root->route(), RootRoute::bootError);
  // No path is reported here, and that is what keeps the offer of a new library off the screen:
  // the folder must not be moved aside.
  EXPECT_FALSE(root->unreadableDatabase());
  auto* screen = dynamic_cast<design::QdErrorScreen*>(home());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->notice()->actionButton()->label(), "Try again");
  EXPECT_FALSE(screen->notice()->bodyText()->text().contains("Start with a new library"));
  EXPECT_TRUE(QFileInfo(data + "/quendrile.db").isDir());
}

TEST_F(QuendrileAppTest, RouteLoadFailedShowsTheErrorAndRetryLoadsTheSameState) {
  // The store opens and a state exists, so this failure belongs to the load and leads to
  // loadFailed, not to bootError.
  native->answer("inputDevices", Value(42));  // not a list: the load fails
  startRecording();
  ASSERT_TRUE(booted());
  ASSERT_EQ(root->route(), RootRoute::loadFailed);
  auto* screen = dynamic_cast<design::QdErrorScreen*>(home());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->notice()->titleText()->text(), "Something did not load");
  ASSERT_TRUE(state().settingsPart().error());
  EXPECT_EQ(screen->notice()->bodyText()->text().toStdString(), *state().settingsPart().error());
  EXPECT_EQ(screen->notice()->actionButton()->label(), "Try again");

  // Kept to show that this retry loads the same state again, with the store opened once, unlike
  // the retry after a boot error, which opens it a second time.
  ui::state::AppState* first = root->appState();
  native->answer("inputDevices", Value::list({"USB Mic"}));
  QTest::mouseClick(screen->notice()->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return state().loadState() == ui::state::LoadState::ready; }));
  settle();
  EXPECT_EQ(root->appState(), first);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(root->route(), RootRoute::firstSentence);
}

TEST_F(QuendrileAppTest, RouteOnboardingWhileThePlanIsNotReady) {
  withholdMicrophone();
  startRecording();
  ASSERT_TRUE(booted());
  ASSERT_EQ(root->route(), RootRoute::onboarding);
  EXPECT_EQ(home()->objectName(), "test-onboarding");
  ASSERT_TRUE(state().readinessPart().plan());
  EXPECT_FALSE(state().readinessPart().plan()->ready);

  // Its open-settings callback reaches the native side.
  openSystemSettings("microphone");
  settle();
  ASSERT_FALSE(native->callsOf("openSettings").empty());
  // The string the screen passes becomes the `pane` argument of the native call unchanged.
  EXPECT_EQ(native->callsOf("openSettings").back(), Value::map({{"pane", "microphone"}}));

  // Once the microphone is allowed, a refresh moves on.
  native->answer("status", Value(ui::state::testing::ScriptedNative::defaultStatus()));
  // Changing the scripted answer does nothing by itself; the route moves only when the state reads
  // the status again.
  run(state().readinessPart().refreshFromPlatform());
  settle();
  EXPECT_EQ(root->route(), RootRoute::firstSentence);
}

TEST_F(QuendrileAppTest, RouteFirstSentenceThenTheShellWithItsPanes) {
  startRecording();
  ASSERT_TRUE(booted());
  ASSERT_EQ(root->route(), RootRoute::firstSentence);
  EXPECT_NE(dynamic_cast<screens::first_sentence::FirstSentenceScreen*>(home()), nullptr);

  run(state().readinessPart().finishFirstRun());
  settle();
  ASSERT_EQ(root->route(), RootRoute::shell);
  auto* shell = dynamic_cast<screens::SettingsShell*>(home());
  ASSERT_NE(shell, nullptr);
  std::vector<QString> ids;
  for (const auto& pane : shell->panes()) ids.push_back(pane.id);
  EXPECT_EQ(ids, (std::vector<QString>{"overview", "library", "words", "general"}));
  // The shell and the root share one navigation object, so a settings request handled by the root
  // can change the shell's pane.
  EXPECT_EQ(shell->navigation(), &root->navigation());
  // The general pane is the embedded settings page.
  shell->select("general");
  settle();
  // One embedded page and no pushed one: the general pane is the first settings page made in this
  // run.
  EXPECT_EQ(settingsMade, (std::vector<bool>{true}));
  EXPECT_EQ(shell->paneView("general"), lastSettingsPage);
  // The home pane's open-settings callback opens the general pane.
  shell->select("overview");
  ASSERT_TRUE(openGeneral);
  openGeneral();
  settle();
  EXPECT_EQ(root->navigation().paneId(), "general");
  EXPECT_EQ(shell->selectedId(), "general");
}

TEST_F(QuendrileAppTest, ASettingsRequestDuringTheReadinessStepsOpensTheSettingsPageOnce) {
  withholdMicrophone();
  startRecording();
  ASSERT_TRUE(booted());
  ASSERT_EQ(root->route(), RootRoute::onboarding);
  native->sendEvent("showSettings");
  settle();
  // The depth counts the home screen, so 2 means one page lies over the readiness steps. There is
  // no shell on this route whose general pane could be opened instead.
  ASSERT_EQ(root->navigator()->depth(), 2);
  EXPECT_EQ(root->navigator()->topName(), "settings");
  EXPECT_EQ(settingsMade.size(), 1u);
  // Asked again, the page stays the one page.
  native->sendEvent("showSettings");
  settle();
  EXPECT_EQ(root->navigator()->depth(), 2);
  EXPECT_EQ(settingsMade.size(), 1u);
}

TEST_F(QuendrileAppTest, ASettingsRequestInTheShellReturnsToItAndOpensGeneral) {
  startRecording();
  ASSERT_TRUE(booted());
  run(state().readinessPart().finishFirstRun());
  settle();
  ASSERT_EQ(root->route(), RootRoute::shell);
  // Stands for any page lying over the shell. The request must take it away, or the general pane
  // would open out of sight beneath it.
  root->navigator()->push("something", new QWidget);
  ASSERT_EQ(root->navigator()->depth(), 2);
  native->sendEvent("showSettings");
  settle();
  EXPECT_EQ(root->navigator()->depth(), 1);
  EXPECT_EQ(root->navigation().paneId(), "general");
}

TEST_F(QuendrileAppTest, SignInPushesTheSettingsPageOnce) {
  withholdMicrophone();
  startRecording();
  ASSERT_TRUE(booted());
  ASSERT_TRUE(performStepAction);
  native::OnboardingStep step;
  step.id = "account";
  step.action = "sign_in";
  performStepAction(step);
  settle();
  ASSERT_EQ(root->navigator()->depth(), 2);
  EXPECT_EQ(root->navigator()->topName(), "settings");
  EXPECT_EQ(root->navigator()->currentWidget()->objectName(), "test-settings-page");
  // The same step again finds the settings page already on top, so neither the depth nor the list
  // of pages made grows.
  performStepAction(step);
  settle();
  EXPECT_EQ(root->navigator()->depth(), 2);
  EXPECT_EQ(settingsMade, (std::vector<bool>{false}));
  // The page's back action leaves it.
  ASSERT_TRUE(leaveSettings);
  // There is no settle() after this call, so the page must be gone from the navigator by the time
  // the callback returns.
  leaveSettings();
  EXPECT_EQ(root->navigator()->depth(), 1);
  EXPECT_EQ(root->navigator()->currentWidget(), home());
}

// One readiness step and the native call expected from it. A null `method` means that the step
// makes none of the action calls and only refreshes.
struct ActionCase {
  const char* action;
  const char* id;
  std::optional<std::string> target;
  const char* method;  // the native call the action makes, or nothing
};

TEST_F(QuendrileAppTest, EveryReadinessActionThenAPlatformRefresh) {
  websiteBaseUrl = "https://quendrile.example";
  withholdMicrophone();
  startRecording();
  ASSERT_TRUE(booted());
  const ActionCase cases[] = {
      {"request_in_app", "microphone", std::nullopt, "requestMicrophone"},
      {"request_in_app", "input_monitoring", std::nullopt, "requestInputMonitoring"},
      {"open_settings", "accessibility", std::string("accessibility"), "openSettings"},
      {"re_add_in_settings", "accessibility", std::string("accessibility"), "openSettings"},
      {"open_settings", "accessibility", std::nullopt, nullptr},
      {"reinstall_app", "app", std::nullopt, "openURL"},
      {"wait", "model", std::nullopt, nullptr},
      {"contact_admin", "policy", std::nullopt, nullptr},
      {"none", "done", std::nullopt, nullptr},
  };
  for (const ActionCase& row : cases) {
    SCOPED_TRACE(std::string(row.action) + " " + row.id);
    native::OnboardingStep step;
    step.id = row.id;
    step.action = row.action;
    step.settingsTarget = row.target;
    // Each row starts with an empty call list, so a status request from an earlier row cannot
    // satisfy the order check.
    native->clearCalls();
    // Input monitoring is granted in the scripted status, so its watch ends at once.
    run(root->performStepAction(state(), step));
    std::vector<std::string> methods;
    for (const auto& call : native->calls()) methods.push_back(call.method);
    const auto status = std::find(methods.begin(), methods.end(), "status");
    ASSERT_NE(status, methods.end()) << ::testing::PrintToString(methods);
    if (row.method) {
      const auto made = std::find(methods.begin(), methods.end(), row.method);
      ASSERT_NE(made, methods.end()) << ::testing::PrintToString(methods);
      // Compares the first occurrence of each, so no status may be read before the action. For
      // example, requestMicrophone at 0 and status at 1 passes; the reverse would leave the screen
      // with the readiness from before the action.
      EXPECT_LT(made, status);
    } else {
      // This covers open_settings without a target too: with no pane to open, it must not call
      // openSettings at all.
      for (const char* other :
           {"requestMicrophone", "requestInputMonitoring", "openSettings", "openURL", "activate"}) {
        EXPECT_EQ(std::find(methods.begin(), methods.end(), other), methods.end()) << other;
      }
    }
    // An action that the root does not know is reported with an error starting with "unhandled",
    // so this shows that each row was recognised.
    EXPECT_FALSE(state().settingsPart().error() &&
                 state().settingsPart().error()->starts_with("unhandled"));
  }
}

TEST_F(QuendrileAppTest, ChooseHotkeyOpensThePickerOverTheRootAndCancelChangesNothing) {
  withholdMicrophone();
  startRecording();
  ASSERT_TRUE(booted());
  const std::string before = state().settingsPart().settings()->hotkey;
  native::OnboardingStep step;
  step.id = "hotkey";
  step.action = "choose_hotkey";
  bool pickerShown = false;
  bool overTheRoot = false;
  QTimer closer;
  // The picker opens while run() below is still waiting for the step, so only a timer can reach
  // it. It looks every 20 ms until a modal widget appears, then stops.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      pickerShown = true;
      // Walks up the picker's parents to find the root, since a parentless dialog would not be
      // tied to the application's window.
      for (QWidget* above = modal->parentWidget(); above; above = above->parentWidget()) {
        overTheRoot = overTheRoot || above == root.get();
      }
      // Queued, so the dialog closes from the event loop after this timer handler has returned,
      // not in the middle of it.
      QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
      closer.stop();
    }
  });
  closer.start(20);
  native->clearCalls();
  run(root->performStepAction(state(), step));
  ASSERT_TRUE(pickerShown);
  EXPECT_TRUE(overTheRoot);
  // The refresh follows the step even when the user cancels; the hotkey must stay as it was.
  EXPECT_FALSE(native->callsOf("status").empty());
  EXPECT_TRUE(native->callsOf("setHotkey").empty());
  EXPECT_EQ(state().settingsPart().settings()->hotkey, before);
}

TEST_F(QuendrileAppTest, AnUnknownActionRefreshesBeforeItIsReported) {
  withholdMicrophone();
  startRecording();
  ASSERT_TRUE(booted());
  native::OnboardingStep step;
  step.id = "mystery";
  step.action = "dance";
  native->clearCalls();
  std::vector<std::string> errorsWhenStatusAsked;
  // The answer is a function so that it can note the error at the very moment the status is asked
  // for. That is how the order of refresh and report becomes visible.
  native->answer("status", [&](const Value&) {
    errorsWhenStatusAsked.push_back(state().settingsPart().error().value_or("none"));
    Value::Map status = ui::state::testing::ScriptedNative::defaultStatus();
    // Keeps the microphone withheld in the refreshed status, so the plan is still not ready after
    // the refresh.
    status["microphone"] = Value(0);
    return channel::Reply(Value(status));
  });
  run(root->performStepAction(state(), step));
  ASSERT_FALSE(errorsWhenStatusAsked.empty());
  EXPECT_EQ(errorsWhenStatusAsked.front(), "none");
  // The report must survive the refresh. Made before it, the message would have shown up in the
  // list above.
  EXPECT_EQ(state().settingsPart().error(), "unhandled onboarding action: dance");
}

TEST_F(QuendrileAppTest, TheThemeFollowsTheAppearanceSetting) {
  startRecording();
  ASSERT_TRUE(booted());
  EXPECT_STREQ(root->themeMode(), "system");
  run(state().settingsPart().updateSetting("appearance", "dark"));
  settle();
  EXPECT_STREQ(root->themeMode(), "dark");
  const QColor darkWindow = QApplication::palette().color(QPalette::Window);
  run(state().settingsPart().updateSetting("appearance", "light"));
  settle();
  EXPECT_STREQ(root->themeMode(), "light");
  const QColor lightWindow = QApplication::palette().color(QPalette::Window);
  // Compares lightness instead of exact colours, so the test holds when the palette's shades are
  // adjusted.
  EXPECT_LT(darkWindow.lightness(), lightWindow.lightness());
}

TEST_F(QuendrileAppTest, AThemeChangeCrossFadesTheShownWindowUnlessMotionIsReduced) {
  startRecording();
  ASSERT_TRUE(booted());
  // The fade is for a window on screen, so the root has to be shown before the setting changes.
  root->show();
  settle();
  run(state().settingsPart().updateSetting("appearance", "dark"));
  settle();
  design::QdThemeFade* fade = design::QdThemeFade::running(root.get());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->animation().duration(), 200);
  // Half-way, rendered for people to look at: the light window fading into the dark one.
  fade->animation().setCurrentTime(design::QdThemeFade::kDurationMs / 2);
  const auto png = platform::testing::renderPath("app/theme-change-middle.png");
  EXPECT_TRUE(root->grab().save(QString::fromStdString(png.string()))) << png;
  // Runs the first fade to its end, so that the check for no running fade below is about the
  // second change alone.
  fade->animation().setCurrentTime(design::QdThemeFade::kDurationMs);
  design::QdMotion::setReduced(true);
  run(state().settingsPart().updateSetting("appearance", "light"));
  settle();
  EXPECT_EQ(design::QdThemeFade::running(root.get()), nullptr);
  EXPECT_STREQ(root->themeMode(), "light");
  // Takes the override away again; it is set through a static function and would otherwise carry
  // over into later tests.
  design::QdMotion::setReduced(std::nullopt);
}

TEST_F(QuendrileAppTest, BecomingActiveAgainRefreshesFromThePlatform) {
  startRecording();
  ASSERT_TRUE(booted());
  native->clearCalls();
  // The test emits the application's signal itself, as the window system would when the user
  // leaves and returns. Going inactive must not cause a refresh.
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  settle();
  EXPECT_TRUE(native->callsOf("status").empty());
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  // The refresh is asynchronous, so the test waits for its status request. It reads the input
  // devices as well, as one may have been plugged in meanwhile.
  ASSERT_TRUE(spinUntil([&] { return !native->callsOf("status").empty(); }));
  EXPECT_FALSE(native->callsOf("inputDevices").empty());
}

TEST_F(QuendrileAppTest, TheInterfaceLocaleFollowsTheStatesTag) {
  // Unusual letter case and a hyphen instead of an underscore must still give Korean.
  localeTag = "KO-kr";
  startRecording();
  ASSERT_TRUE(booted());
  EXPECT_EQ(root->locale().language(), QLocale::Korean);
}

TEST_F(QuendrileAppTest, ReleaseClosesTheSubscriptionThenTheStateThenTheStore) {
  startRecording();
  ASSERT_TRUE(booted());
  // A QPointer turns null when its object is destroyed, so it can be checked after close() where a
  // plain pointer would dangle.
  QPointer<ui::state::AppState> state = root->appState();
  close();
  // The order matters: the subscription goes first so that no request reaches a dying state, and
  // the store goes last because the state uses it.
  EXPECT_EQ(released, (std::vector<std::string>{"settings-requests", "state", "store"}));
  EXPECT_TRUE(state.isNull());
  // The store is closed: the database opens again.
  auto reopened = run(native::NativeQuendrileApi::open(folder() + "/quendrile.db"));
  ASSERT_TRUE(reopened.value) << "the database did not open again";
  // Closes the second store before the test ends and its temporary folder is removed.
  run((*reopened.value)->dispose());
}

TEST_F(QuendrileAppTest, AWindowClosedDuringBootReleasesOnceTheBootEnds) {
  holdOpen = std::make_shared<bool>(false);
  startRecording();
  settle();
  // The root is destroyed while the store is still opening. Nothing can be released yet, so the
  // pending boot has to do it once the opening returns.
  root.reset();
  settle();
  EXPECT_TRUE(released.empty());
  *holdOpen = true;
  // The store is the last to go, so its entry at the end of the list marks the release as
  // complete.
  ASSERT_TRUE(spinUntil([&] { return !released.empty() && released.back() == "store"; }));
  // The boot stopped after opening the store: no state was made.
  EXPECT_EQ(released, (std::vector<std::string>{"settings-requests", "store"}));
}

}  // namespace
}  // namespace quendrile::app
