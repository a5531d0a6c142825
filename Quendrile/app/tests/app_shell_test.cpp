// The shell around the bridge, offscreen: the main window's frame, the window presenter, URL
// opening, the single-instance socket, the quit signals and the interface library hook.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "Quendrile/app/app_delegate.h"
#include "Quendrile/app/interface_host.h"
#include "Quendrile/app/main_window.h"
#include "Quendrile/app/quit_signals.h"
#include "Quendrile/app/single_instance.h"
#include "Quendrile/app/tests/shell_doubles.h"
#include "Quendrile/app/window_presenter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"
#include "platform/login_item/fake/fake_login_item.h"

namespace quendrile::app {
namespace {

using Strings = std::vector<std::string>;

// Fixture for the tests that need widgets or an event loop. The suite setup runs once before the
// first test of each suite, so the application object is asked for before a window, a screen or a
// socket server is built; the derived fixtures inherit it.
class ShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureApplication(); }

  // Runs the event loop until `done` or two seconds pass.
  static bool spinUntil(const std::function<bool()>& done) {
    // processEvents comes back as soon as nothing is pending, so this loop polls rather than
    // sleeps, and `done` is called many times. It must be cheap and free of side effects.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The condition is asked once more, so one that became true in the last pass before the limit
    // still counts.
    return done();
  }
};

// --- The main window's frame ---

TEST(MainWindowFrame, FirstContentSizeIsTheVisibleSizeLessAMarginCapped) {
  struct Case {
    std::optional<QSize> visible;
    QSize expected;
  };
  // The margin is 64 across and 80 down, and the cap 1040 × 720. So 1000 × 700 gives 936 × 620,
  // and 1104 × 800 gives 1040 × 720 before the cap has anything to cut. In 1100 × 760 neither side
  // reaches the cap, which leaves 1036 × 680.
  const Case cases[] = {
      {QSize(1440, 900), QSize(1040, 720)},  // capped both ways
      {QSize(1000, 700), QSize(936, 620)},
      {QSize(1104, 800), QSize(1040, 720)},  // exactly the cap
      {QSize(3840, 2160), QSize(1040, 720)},
      {QSize(1100, 760), QSize(1036, 680)},
      {std::nullopt, QSize(1040, 720)},  // no screen: 1216 × 820, capped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.visible ? std::to_string(c.visible->width()) : "no screen");
    EXPECT_EQ(MainWindow::firstContentSize(c.visible), c.expected);
  }
}

TEST_F(ShellTest, AFirstStartIsCentredAtTheFirstSizeAndLaterFramesAreKept) {
  platform::MemoryDefaults defaults;
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  {
    // The inner scope ends the first window before the second is built, as a quit and a later
    // start would. Only `defaults`, declared outside, carries the frame from one to the other.
    MainWindow window(defaults);
    window.applyAppearance();
    window.restoreFrame();
    // expandedTo takes the larger value of each side, so on a small test screen the expected size
    // is the minimum content size and not the computed one below it.
    const QSize expected =
        MainWindow::firstContentSize(area.size()).expandedTo(MainWindow::minimumContentSize);
    EXPECT_EQ(window.size(), expected);
    EXPECT_EQ(window.geometry().center(), area.center());
    EXPECT_EQ(window.minimumSize(), MainWindow::minimumContentSize);
    EXPECT_EQ(window.windowTitle(), "Quendrile");
    EXPECT_FALSE(defaults.values.count(MainWindow::frameAutosaveName))
        << "nothing is saved before autosave starts";

    // The order matters: autosave starts only after the restore, so that placing the window for
    // the first time is not itself stored as a frame the user chose.
    window.autosaveFrame();
    window.show();
    window.setGeometry(40, 50, 900, 640);
    // The event loop has to run here, since the test does not count on the frame being stored by
    // the time setGeometry returns.
    ASSERT_TRUE(spinUntil([&] { return defaults.values.count(MainWindow::frameAutosaveName); }));
  }
  MainWindow again(defaults);
  again.applyAppearance();
  again.restoreFrame();
  // Position and size both come back exactly, without the centring of a first start.
  EXPECT_EQ(again.geometry(), QRect(40, 50, 900, 640));
}

TEST_F(ShellTest, AnUnreadableSavedFrameGivesTheFirstFrame) {
  platform::MemoryDefaults defaults;
  // The text stands under the same key as a real frame but does not parse as one. The restore must
  // then behave as if nothing were stored and centre the window.
  defaults.values[MainWindow::frameAutosaveName] = "not a frame";
  MainWindow window(defaults);
  window.applyAppearance();
  window.restoreFrame();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(window.geometry().center(), area.center());
}

TEST_F(ShellTest, TheWindowHostsARootWidgetKeepingItsFrame) {
  platform::MemoryDefaults defaults;
  MainWindow window(defaults);
  ASSERT_NE(window.centralWidget(), nullptr) << "an empty frame from the start";
  // This size is far from what a short label would ask for, so a window that adapted itself to its
  // new content would fail the geometry check below.
  window.setGeometry(10, 20, 800, 600);
  auto* root = new QLabel("root");
  window.host(root);
  EXPECT_EQ(window.centralWidget(), root);
  EXPECT_EQ(window.geometry(), QRect(10, 20, 800, 600));
}

// --- The window presenter ---

class Presenter : public ShellTest {
 protected:
  // Members are destroyed in reverse order: the window goes first, then the presenter that watches
  // it, and last the log that the presenter's callback writes into. Keep this order, since the
  // callback reaches the log through `this`.
  Strings log;
  WindowPresenter presenter{[this](std::string_view line) { log.emplace_back(line); }};
  QWidget window;
};

TEST_F(Presenter, WithoutAWindowActivationAnswersFalse) {
  // Having no window also answers false, but unlike a refusal while dictating it leaves no line in
  // the log.
  EXPECT_FALSE(presenter.activateForUser("menu"));
  EXPECT_TRUE(log.empty());
}

TEST_F(Presenter, ClosingHidesTheWindowAndActivationBringsItBack) {
  presenter.adopt(&window);
  window.show();
  // close() answers true because the close is accepted. What follows shows that it amounts to
  // hiding: the widget still exists, the application keeps running and the policy drops to
  // accessory.
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(QCoreApplication::closingDown());
  EXPECT_EQ(presenter.policy(), WindowPresenter::Policy::accessory);
  // The window is a member of the fixture, so deletion on close would destroy it a second time. A
  // presenter that shows the same window again also needs it to survive the close.
  EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
  // With Qt's default of true, closing the last window would end the event loop, and dictation
  // from the background with it.
  EXPECT_FALSE(qApp->quitOnLastWindowClosed());

  EXPECT_TRUE(presenter.activateForUser("dock-reopen"));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(presenter.policy(), WindowPresenter::Policy::regular);
  EXPECT_TRUE(log.empty());
}

TEST_F(Presenter, AMinimisedWindowIsRestored) {
  presenter.adopt(&window);
  // A minimised window still counts as visible in Qt, so showing it is not enough: the activation
  // has to clear the minimised state as well.
  window.showMinimized();
  ASSERT_TRUE(window.isMinimized());
  EXPECT_TRUE(presenter.activateForUser("url-open"));
  EXPECT_FALSE(window.isMinimized());
}

TEST_F(Presenter, WhileDictatingEveryReasonIsRefusedAndLogged) {
  presenter.adopt(&window);
  window.hide();
  bool dictating = true;
  // The hook reads the local by reference, so the test can end the dictation later without
  // installing another hook. The presenter must ask it on each activation and not keep an earlier
  // answer.
  presenter.isDictating = [&] { return dictating; };
  const Strings reasons = {"menu", "dock-reopen", "url-open", "status-item-open", "status-item"};
  for (const auto& reason : reasons) EXPECT_FALSE(presenter.activateForUser(reason)) << reason;
  EXPECT_FALSE(window.isVisible());
  // One line is expected for each refused call, in call order, with the reason at its end exactly
  // as the caller passed it.
  Strings expected;
  for (const auto& reason : reasons) {
    expected.push_back("[quendrile] refused activation while dictating: " + reason);
  }
  EXPECT_EQ(log, expected);
  dictating = false;
  EXPECT_TRUE(presenter.activateForUser("menu"));
  EXPECT_EQ(log.size(), reasons.size()) << "an allowed activation logs nothing";
}

TEST_F(Presenter, AdoptingAnotherWindowMovesTheCloseWatch) {
  QWidget second;
  presenter.adopt(&window);
  // The second adoption has to take the watch off the first window. Otherwise closing that window
  // would turn the policy to accessory while the window now presented is still in use.
  presenter.adopt(&second);
  EXPECT_EQ(presenter.window(), &second);
  window.show();
  window.close();
  EXPECT_EQ(presenter.policy(), WindowPresenter::Policy::regular)
      << "the old window is not watched";
  second.show();
  second.close();
  EXPECT_EQ(presenter.policy(), WindowPresenter::Policy::accessory);
}

// --- URL opening and reopen ---

class UrlOpening : public Presenter {
 protected:
  void SetUp() override {
    // The delegate is handed plain pointers to the presenter, the icon and the announcer. It is
    // declared after the icon and the announcer, and the presenter belongs to the base class, so
    // the fixture lets go of the delegate before the three are destroyed.
    delegate = AppDelegate::make({&presenter, &icon, &announcer, nullptr, {}});
    presenter.adopt(&window);
  }
  testing::RecordingIcon icon;
  testing::RecordingAnnouncer announcer;
  std::shared_ptr<AppDelegate> delegate;
};

TEST_F(UrlOpening, OnlyTheProductSchemeInAnyCaseBringsTheWindowForward) {
  struct Case {
    std::vector<QUrl> urls;
    bool comesForward;
  };
  // One matching URL in the list is enough, wherever it stands. The scheme must match as a whole:
  // "quendrilex" begins with the right letters and is still ignored. What follows the scheme plays
  // no part, so "Quendrile:anything" works without slashes.
  const Case cases[] = {
      {{QUrl("quendrile://settings")}, true},
      {{QUrl("QUENDRILE://open")}, true},
      {{QUrl("Quendrile:anything")}, true},
      {{QUrl("https://example.com"), QUrl("quendrile://x")}, true},
      {{QUrl("https://example.com")}, false},
      {{QUrl("quendrilex://x")}, false},
      {{QUrl("settings")}, false},  // no scheme
      {{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.urls.empty() ? "none" : c.urls.back().toString().toStdString());
    // Hidden again before each case, so that a window shown by the case before cannot pass for a
    // result of this one.
    window.hide();
    delegate->open(c.urls);
    EXPECT_EQ(window.isVisible(), c.comesForward);
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(UrlOpening, AURLWhileDictatingIsRefusedWithItsReason) {
  presenter.isDictating = [] { return true; };
  window.hide();
  // Two matching URLs in one call give one log line: the window is brought forward once for the
  // whole list and not once for each URL.
  delegate->open({QUrl("quendrile://settings"), QUrl("quendrile://again")});
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(log, Strings{"[quendrile] refused activation while dictating: url-open"});
}

TEST_F(UrlOpening, ReopenWithNoVisibleWindowBringsItForward) {
  window.hide();
  // The argument says whether a window is visible already. The answer is true in each case here,
  // even when the activation behind it is refused, so it tells that the reopen was dealt with and
  // not that a window appeared.
  EXPECT_TRUE(delegate->shouldHandleReopen(false));
  EXPECT_TRUE(window.isVisible());
  presenter.isDictating = [] { return true; };
  EXPECT_TRUE(delegate->shouldHandleReopen(true));
  EXPECT_TRUE(log.empty()) << "a visible window needs no activation";
  window.hide();
  EXPECT_TRUE(delegate->shouldHandleReopen(false));
  EXPECT_EQ(log, Strings{"[quendrile] refused activation while dictating: dock-reopen"});
}

// --- Single instance ---

class SingleInstanceTest : public ShellTest {
 protected:
  // `scope_` is built from `main_`, so `main_` must be declared before it. In reverse order the
  // scope then ends while its queue still exists.
  SingleInstanceTest() : main_(), scope_(main_) {}
  // The process id keeps parallel runs apart, and the line of the test keeps the tests of one run
  // apart, so no two of them meet on the same socket or lock file.
  QString name = QStringLiteral("quendrile-test-%1-%2")
                     .arg(::getpid())
                     .arg(::testing::UnitTest::GetInstance()->current_test_info()->line());
  dispatch::QtMainQueue main_;
  dispatch::ScopedMainQueue scope_;
};

// Forwards from a thread of its own, as a second process would, while this thread serves.
bool forwardFromAnotherThread(const QString& name, const SingleInstance::Request& request) {
  std::atomic<bool> done = false;
  bool answer = false;
  // forward() blocks until it is answered, and the answer comes from a server that lives on the
  // calling thread's event loop. Called directly, it would hold up the very loop it waits for and
  // run into its time limit.
  std::thread other([&] {
    answer = SingleInstance::forward(name, request);
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // `answer` is a plain bool, written by the other thread; joining first is what makes reading it
  // below correct. The join also waits for a forward that outlasts the five seconds of the loop.
  other.join();
  // The request is handled after the answer went out.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return answer;
}

// The data folder follows the private folders' rule: made owner-only when missing, an
// existing one keeps the mode its user gave it.
TEST_F(SingleInstanceTest, TheDataFolderIsMadeOwnerOnlyAndAnExistingOneKeepsItsMode) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const char* previous = std::getenv("HOME");
  // The text is copied because setenv may invalidate the pointer that getenv gave. After that,
  // `previous` serves only to tell whether HOME was set at all.
  const std::string kept = previous ? previous : "";
  ::setenv("HOME", home.path().toUtf8().constData(), 1);
  // Masking with 07777 drops the file type bits, so the result compares directly with 0700. A path
  // that cannot be examined gives -1, which equals no mode.
  const auto modeOf = [](const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  const std::filesystem::path made = SingleInstance::dataFolder();
  const int madeMode = modeOf(made);
  std::filesystem::remove(made);
  ASSERT_EQ(::mkdir(made.c_str(), 0750), 0);
  // The umask can take bits away from the mode given to mkdir; chmod is not subject to it and
  // makes the folder exactly 0750. That differs from 0700, so a dataFolder that reset the mode
  // would be noticed.
  ASSERT_EQ(::chmod(made.c_str(), 0750), 0);
  const std::filesystem::path existing = SingleInstance::dataFolder();
  const int existingMode = modeOf(existing);
  // The old HOME is put back before the expectations. When there was none the variable is removed
  // again, since an empty HOME is not the same as a missing one.
  if (previous) {
    ::setenv("HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }

  EXPECT_EQ(made, std::filesystem::path(home.path().toStdString()) / ".quendrile");
  EXPECT_EQ(madeMode, 0700);
  EXPECT_EQ(existing, made);
  EXPECT_EQ(existingMode, 0750);
}

TEST_F(SingleInstanceTest, ALaterStartHandsItsRequestToTheRunningCopy) {
  std::vector<SingleInstance::Request> received;
  // A URL and a plain start without one arrive as two separate requests, and the handler must see
  // them in the order they were sent, with nullopt for the plain start.
  SingleInstance running(name, [&](const SingleInstance::Request& r) { received.push_back(r); });
  ASSERT_TRUE(running.ready()) << running.errorString().toStdString();
  EXPECT_TRUE(forwardFromAnotherThread(name, std::string("quendrile://settings")));
  EXPECT_TRUE(forwardFromAnotherThread(name, std::nullopt));
  EXPECT_EQ(received, (std::vector<SingleInstance::Request>{std::string("quendrile://settings"),
                                                            std::nullopt}));
}

TEST_F(SingleInstanceTest, WithNoRunningCopyForwardingFailsAndAStaleSocketIsReplaced) {
  EXPECT_FALSE(SingleInstance::forward(name, std::nullopt, 300));
  // The socket file a copy that died leaves behind: bound, never listened on, closed.
  const std::string path = QDir::temp().filePath(name).toStdString();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // bind creates the socket file, and closing the descriptor does not remove it. What is left is a
  // path where a connection is refused, which is how a start can tell a leftover from a copy that
  // runs.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(path));

  std::vector<SingleInstance::Request> received;
  SingleInstance fresh(name, [&](const SingleInstance::Request& r) { received.push_back(r); });
  ASSERT_TRUE(fresh.ready()) << fresh.errorString().toStdString();
  // The replacement must stop at leftovers. If this second server also cleared the path, the
  // request below would miss `fresh`, and its handler would not count one.
  SingleInstance second(name, [](const SingleInstance::Request&) {});
  EXPECT_FALSE(second.ready()) << "a live copy keeps its socket";
  EXPECT_TRUE(forwardFromAnotherThread(name, std::nullopt));
  EXPECT_EQ(received.size(), 1u);
}

// Another user is simulated by naming a uid that is not ours: every path and peer this test
// makes then belongs to "someone else". Run as root, the test also hands a path to a real
// other uid.
TEST_F(SingleInstanceTest, ASocketOrFileOfAnotherUserIsNeitherUsedNorRemoved) {
  // The last argument of forward and of the constructor is the user id that the path and the peer
  // must belong to. Passing an id that is not ours turns our own files into foreign ones without
  // needing special rights.
  const uid_t other = ::getuid() + 1;
  std::vector<SingleInstance::Request> received;
  SingleInstance squatter(name, [&](const SingleInstance::Request& r) { received.push_back(r); });
  ASSERT_TRUE(squatter.ready()) << squatter.errorString().toStdString();
  EXPECT_FALSE(SingleInstance::forward(name, std::string("quendrile://secret"), 300, other));
  SingleInstance second(
      name, [](const SingleInstance::Request&) {}, other);
  EXPECT_FALSE(second.ready());
  EXPECT_TRUE(second.errorString().contains("belongs to another user"))
      << second.errorString().toStdString();
  EXPECT_TRUE(forwardFromAnotherThread(name, std::nullopt)) << "the squatter's socket is intact";
  // Only the plain start arrived. The URL sent under the wrong owner did not reach the handler, so
  // the owner was checked before the request was written.
  EXPECT_EQ(received, (std::vector<SingleInstance::Request>{std::nullopt}));

  const QString fileName = name + "-file";
  // A plain file at a socket's path covers the other half: neither asking there nor starting there
  // may delete or overwrite it.
  const auto file = SingleInstance::pathOf(fileName);
  std::filesystem::remove(file);
  {
    std::ofstream out(file);
    out << "not a socket";
  }
  const auto unchanged = [&] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {}) == "not a socket";
  };
  EXPECT_FALSE(SingleInstance::forward(fileName, std::nullopt, 300, other));
  EXPECT_FALSE(SingleInstance(
                   fileName, [](const SingleInstance::Request&) {}, other)
                   .ready());
  EXPECT_TRUE(unchanged());
  // Only root can give a file to another user, so this part is skipped in ordinary runs. Here the
  // constructor works with its default owner, and the file is really foreign.
  if (::geteuid() == 0) {
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(file.c_str(), nobody, nobody), 0);
    EXPECT_FALSE(SingleInstance(fileName, [](const SingleInstance::Request&) {}).ready());
    EXPECT_TRUE(unchanged());
    // A path handed to that user with our own copy listening behind it: the peer is not the
    // user the path claims, so nothing is sent.
    ASSERT_EQ(::chown(SingleInstance::pathOf(name).c_str(), nobody, nobody), 0);
    EXPECT_FALSE(SingleInstance::forward(name, std::nullopt, 300, nobody));
    // The loop runs for a moment so that a request sent by mistake would be delivered before the
    // count is checked.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(received.size(), 1u);
  }
  std::filesystem::remove(file);
}

TEST_F(SingleInstanceTest, AStartTakesTheLockAndTheSocketWhenNoCopyRuns) {
  const auto lockPath = SingleInstance::lockPathFor(name);
  auto claim = SingleInstance::claim(name, lockPath, std::nullopt, [](const auto&) {});
  EXPECT_FALSE(claim.handedOver);
  EXPECT_TRUE(claim.failure.empty()) << claim.failure;
  ASSERT_TRUE(claim.lock && claim.instance);
  EXPECT_EQ(claim.lock->outcome(), InstanceLock::Outcome::acquired);
  EXPECT_TRUE(claim.instance->ready());
  EXPECT_TRUE(claim.notes.empty());
  // The lock also excludes a second object in the same process. The tests below rely on this when
  // they hold it themselves and claim it from the same program.
  EXPECT_EQ(InstanceLock(lockPath).outcome(), InstanceLock::Outcome::heldElsewhere);
  // Assigning an empty claim destroys the lock and the instance it held. The next line proves the
  // release by taking the lock again, for the length of that one expression.
  claim = {};
  EXPECT_EQ(InstanceLock(lockPath).outcome(), InstanceLock::Outcome::acquired);
  std::filesystem::remove(lockPath);
}

TEST_F(SingleInstanceTest, WhileACopyHoldsTheLockNoSecondCopyStarts) {
  const auto lockPath = SingleInstance::lockPathFor(name);
  // Holding the lock without a socket stands for a copy that runs but cannot be reached. The claim
  // asks for 100 ms, waits up to 300 ms for the lock and then has to give up with a reason,
  // without becoming a second instance.
  InstanceLock running(lockPath);
  ASSERT_EQ(running.outcome(), InstanceLock::Outcome::acquired);
  // The running copy has no socket at all, or one that never answers.
  auto claim = SingleInstance::claim(name, lockPath, std::nullopt, [](const auto&) {},
                                     {.firstAskMs = 100, .laterAskMs = 100, .lockWaitMs = 300});
  EXPECT_FALSE(claim.handedOver);
  EXPECT_FALSE(claim.lock || claim.instance);
  EXPECT_NE(claim.failure.find("does not answer"), std::string::npos) << claim.failure;
  // The socket may only be made once the lock is held, so a failed claim must leave no socket file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(SingleInstance::pathOf(name)));
  std::filesystem::remove(lockPath);
}

TEST_F(SingleInstanceTest, ACopyThatAnswersLateIsAskedAgainAndTakesTheRequest) {
  const auto lockPath = SingleInstance::lockPathFor(name);
  InstanceLock running(lockPath);
  const std::string path = SingleInstance::pathOf(name);
  std::filesystem::remove(path);
  // A bare socket in place of a SingleInstance lets the test decide which request is answered. It
  // listens before the claim begins, so connections queue up even if the other thread has not
  // reached accept yet.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // A busy copy: the first request is never answered, the second one is.
  std::string heard;
  std::thread copy([&] {
    // The first connection stays open until the second has been answered. Closed early, it would
    // look to the caller like a lost peer and not like a busy copy that stays silent.
    const int first = ::accept(listener, nullptr, nullptr);
    const int second = ::accept(listener, nullptr, nullptr);
    char buffer[256] = {};
    const auto n = ::read(second, buffer, sizeof buffer - 1);
    if (n > 0) heard.assign(buffer, static_cast<std::size_t>(n));
    const char ok[] = "ok\n";
    EXPECT_EQ(::write(second, ok, 3), 3);
    ::close(second);
    ::close(first);
  });
  // The first ask ends after 200 ms of silence. The second has 2000 ms, and both fit into the 4000
  // ms allowed for the lock, which `running` keeps throughout.
  auto claim =
      SingleInstance::claim(name, lockPath, std::string("quendrile://settings"), [](const auto&) {},
                            {.firstAskMs = 200, .laterAskMs = 2000, .lockWaitMs = 4000});
  copy.join();
  ::close(listener);
  EXPECT_TRUE(claim.handedOver) << claim.failure;
  EXPECT_FALSE(claim.instance);
  // A request travels as one line: the word open, a space, the URL and a newline. The copy
  // confirms with "ok" and a newline, three bytes without a terminating zero.
  EXPECT_EQ(heard, "open quendrile://settings\n");
  std::filesystem::remove(path);
  std::filesystem::remove(lockPath);
}

// A copy that is ending holds its lock until it is gone and no longer listens: a start in that
// time waits for it and then runs itself, instead of failing or handing its request to it.
TEST_F(SingleInstanceTest, AStartWaitsForACopyThatIsEndingAndThenRuns) {
  const auto lockPath = SingleInstance::lockPathFor(name);
  std::vector<SingleInstance::Request> handed;
  auto ending = std::make_unique<SingleInstance>(
      name, [&](const SingleInstance::Request& r) { handed.push_back(r); });
  ASSERT_TRUE(ending->ready());
  // After close() the object still exists but takes no more requests. Together with the lock held
  // by the thread below, this is the state of a copy on its way out.
  ending->close();
  EXPECT_FALSE(ending->ready());
  std::atomic<bool> locked = false;
  std::thread copy([&] {
    // The lock is held for 800 ms and released when the thread function returns. The claim starts
    // only after `locked` is set; started earlier, it could win the lock at once and would not
    // have to wait.
    InstanceLock held(lockPath);
    locked = held.outcome() == InstanceLock::Outcome::acquired;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  });
  while (!locked) std::this_thread::yield();
  // Asking finds no listener, so the claim turns to the lock. Its wait of 5000 ms outlasts the 800
  // ms, so it gets the lock and then opens the socket under the same name.
  auto claim = SingleInstance::claim(name, lockPath, std::string("quendrile://settings"),
                                     [](const auto&) {}, {.firstAskMs = 200, .lockWaitMs = 5000});
  copy.join();
  EXPECT_FALSE(claim.handedOver);
  EXPECT_TRUE(claim.failure.empty()) << claim.failure;
  ASSERT_TRUE(claim.lock && claim.instance);
  EXPECT_EQ(claim.lock->outcome(), InstanceLock::Outcome::acquired);
  EXPECT_TRUE(claim.instance->ready());
  // The ending copy must not have been given the URL, or the request would be lost with it.
  EXPECT_TRUE(handed.empty());
  claim = {};
  ending.reset();
  std::filesystem::remove(lockPath);
}

// A connection that brings no whole request before the deadline is closed; one that does is
// answered as before.
TEST_F(SingleInstanceTest, AnIdleConnectionIsClosedAfterItsDeadline) {
  std::vector<SingleInstance::Request> received;
  SingleInstance running(name, [&](const SingleInstance::Request& r) { received.push_back(r); });
  ASSERT_TRUE(running.ready());
  running.setIdleLimit(std::chrono::milliseconds(300));
  const auto serveUntil = [](const std::function<bool()>& done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
  };
  struct Case {
    const char* name;
    QByteArray sent;  // what the client writes before it goes quiet
  };
  for (const Case& c : {Case{"says nothing", ""}, Case{"half a request", "open quendrile://"}}) {
    SCOPED_TRACE(c.name);
    // Client and server share this thread. The client moves on through its blocking waitFor calls,
    // while the server only works when serveUntil runs the event loop.
    QLocalSocket idle;
    idle.connectToServer(name);
    ASSERT_TRUE(idle.waitForConnected(1000));
    if (!c.sent.isEmpty()) {
      idle.write(c.sent);
      ASSERT_TRUE(idle.waitForBytesWritten(1000));
    }
    // The server must first be seen to hold the connection. Without this step the next check for
    // zero could pass before the connection was even accepted.
    ASSERT_TRUE(serveUntil([&] { return running.openConnections() == 1; }, 2000));
    EXPECT_TRUE(serveUntil([&] { return running.openConnections() == 0; }, 3000));
    // The client may have noticed the disconnection while the loop ran. waitForDisconnected
    // answers false on a socket that is already unconnected, so that state is accepted too.
    EXPECT_TRUE(idle.waitForDisconnected(1000) || idle.state() == QLocalSocket::UnconnectedState);
  }
  // The unfinished line must not be handed on as a shortened request when its connection is
  // dropped.
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(forwardFromAnotherThread(name, std::string("quendrile://settings")));
  EXPECT_EQ(received, (std::vector<SingleInstance::Request>{std::string("quendrile://settings")}));
}

TEST(SingleInstanceName, TheSocketLivesInThePrivateRuntimeFolderElseInTheDataFolder) {
  const auto root =
      std::filesystem::temp_directory_path() / ("quendrile-name-" + std::to_string(::getpid()));
  const auto runtime = root / "runtime";
  const auto home = root / "home";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(home);
  // An optional keeps an unset variable apart from an empty one, so that the restore at the end
  // can unset it again.
  const auto saved = [](const char* key) -> std::optional<std::string> {
    const char* value = std::getenv(key);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto savedRuntime = saved("XDG_RUNTIME_DIR");
  const auto savedHome = saved("HOME");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  ::chmod(runtime.c_str(), 0700);
  // A runtime folder with mode 0700 is open to its owner alone and is used. With 0755, or without
  // the variable, the name moves to the data folder under HOME.
  EXPECT_EQ(SingleInstance::defaultName().toStdString(), (runtime / "quendrile.socket").string());
  ::chmod(runtime.c_str(), 0755);  // others may enter: not private
  EXPECT_EQ(SingleInstance::defaultName().toStdString(),
            (home / ".quendrile" / "quendrile.socket").string());
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::defaultName().toStdString(),
            (home / ".quendrile" / "quendrile.socket").string());
  // Nothing in this test creates the data folder, so it was made on the way to the name, with mode
  // 0700.
  EXPECT_EQ(std::filesystem::status(home / ".quendrile").permissions(),
            std::filesystem::perms::owner_all);
  EXPECT_EQ(SingleInstance::lockPathFor(SingleInstance::defaultName()),
            home / ".quendrile" / "quendrile.db.lock");

  const auto restore = [](const char* key, const std::optional<std::string>& value) {
    value ? ::setenv(key, value->c_str(), 1) : ::unsetenv(key);
  };
  restore("XDG_RUNTIME_DIR", savedRuntime);
  restore("HOME", savedHome);
  std::filesystem::remove_all(root);
}

TEST(SingleInstanceRequest, TheRequestIsTheFirstArgumentThatIsNotAnOption) {
  struct Case {
    Strings arguments;
    SingleInstance::Request expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--after-pid=42"}, std::nullopt},
      {{"quendrile://x"}, std::string("quendrile://x")},
      {{"--after-pid=42", "QUENDRILE://y", "extra"}, std::string("QUENDRILE://y")},
  };
  for (const auto& c : cases) EXPECT_EQ(SingleInstance::requestOf(c.arguments), c.expected);
}

// --- Quit signals ---

TEST_F(ShellTest, TermAndIntReachTheEventLoop) {
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    // Declared outside the inner scope, because the callback writes into it and must not outlive
    // it.
    std::vector<int> seen;
    {
      QuitSignals signals([&](int signal) { seen.push_back(signal); });
      // raise returns only after the handler has run on this thread. The list is still empty then,
      // so the callback is not called from the handler but later from the event loop, where
      // ordinary code may run.
      ASSERT_EQ(::raise(number), 0);
      EXPECT_TRUE(seen.empty()) << "nothing runs inside the handler";
      EXPECT_TRUE(spinUntil([&] { return !seen.empty(); }));
    }
    // Exactly one entry: a signal raised once is reported once, with its own number.
    EXPECT_EQ(seen, std::vector<int>{number});
  }
}

// --- The interface library hook ---

TEST_F(ShellTest, TheInterfaceLibraryBuildsTheRootOverTheInterfaceEnd) {
  std::string why;
  const RootWidgetFactory factory = loadRootWidgetFactory(QUENDRILE_TEST_ROOT_LIBRARY, why);
  ASSERT_TRUE(factory) << why;
  auto messenger = channel::Messenger::make();
  QWidget parent;
  // The root becomes a child of `parent` and is deleted with it. `parent` is declared after the
  // messenger and the factory, so the root is gone before the interface end it was built over.
  QWidget* root = factory(messenger->interface(), &parent);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->objectName(), "testRoot");
  EXPECT_EQ(root->parent(), &parent);
  // The test library stores the address of the interface end it received as a number. Equal
  // addresses show that the factory passed on this very object and not a copy.
  EXPECT_EQ(root->property("interfaceEnd").value<quintptr>(),
            reinterpret_cast<quintptr>(&messenger->interface()));
}

TEST_F(ShellTest, AMissingLibraryOrEntryLeavesTheFrameEmptyWithAReason) {
  struct Case {
    std::string name;
    std::filesystem::path path;
    std::string reasonHas;
  };
  const Case cases[] = {
      {"missing file", "/nonexistent/libApp.so", "no interface library"},
      {"not a library", QUENDRILE_TEST_NOT_A_LIBRARY, ""},
      {"no entry", QUENDRILE_TEST_NO_ENTRY_LIBRARY, "has no quendrile_interface_root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    // Failure is an empty factory together with a filled `why`, so a caller can go on with the
    // empty frame and still report the cause.
    EXPECT_FALSE(loadRootWidgetFactory(c.path, why));
    EXPECT_FALSE(why.empty());
    EXPECT_NE(why.find(c.reasonHas), std::string::npos) << why;
  }
}

TEST(InterfaceLibraryPath, TheEnvironmentChoosesElseBesideTheExecutable) {
  ::setenv("QUENDRILE_INTERFACE_LIBRARY", "/opt/x/libApp.so", 1);
  // The variable is taken as it stands: the path need not exist here, since a missing file is only
  // reported when the library is loaded.
  EXPECT_EQ(interfaceLibraryPath(), "/opt/x/libApp.so");
  ::unsetenv("QUENDRILE_INTERFACE_LIBRARY");
  // The expected path starts from the real location of the running program and goes up two levels:
  // a program at prefix/bin/name looks for prefix/lib/quendrile/libApp.so.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(interfaceLibraryPath(),
            executable.parent_path().parent_path() / "lib" / "quendrile" / "libApp.so");
}

}  // namespace
}  // namespace quendrile::app
