// Revealing a file: a stand-in file manager on a private session bus receives the file's
// address; with nobody answering on the bus the folder goes to stand-in openers, and when the
// opener fails too the answer says nothing was shown.
#include "Quendrile/app/file_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTest>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/testing/child_process.h"

namespace quendrile::app {
namespace {

namespace fs = std::filesystem;

// Answers ShowItems and keeps what it was asked.
class StandInFileManager final : public QDBusVirtualObject {
 public:
  // Answered requests append here, so a test that sends several must clear the list between them
  // to see only the latest address.
  QStringList shown;
  QString startupId;
  QString member;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Interface and method are joined into one string, so a single comparison catches a call to
    // the wrong interface as well as to the wrong method.
    member = message.interface() + "." + message.member();
    const auto arguments = message.arguments();
    // ShowItems carries two arguments, the list of addresses and a startup id. A call with another
    // count leaves both fields as they were but still gets its reply.
    if (arguments.size() == 2) {
      shown += arguments[0].toStringList();
      startupId = arguments[1].toString();
    }
    // The empty reply is what lets the caller finish waiting. Returning true tells Qt the message
    // was handled; with false Qt would answer with an error of its own.
    connection.send(message.createReply());
    return true;
  }
};

// Gives each test a bus daemon of its own on a socket inside a temporary folder. The process id in
// the folder's name keeps test processes that run side by side apart.
class FileManagerTest : public ::testing::Test {
 protected:
  fs::path folder;
  std::unique_ptr<platform::testing::ChildProcess> daemon;
  QString address;

  void SetUp() override {
    folder = fs::temp_directory_path() / ("quendrile-reveal-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path socket = folder / "bus";
    address = QString::fromStdString("unix:path=" + socket.string());
    // With --nofork the daemon stays the direct child, so dropping the ChildProcess ends the bus
    // itself rather than a parent that has already left.
    daemon = std::make_unique<platform::testing::ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--print-address", "--address=" + address.toStdString()},
        std::vector<std::string>{}, (folder / "dbus.log").string());
    // The daemon prints its address once it listens; its socket file exists a moment earlier,
    // when a connection is still refused.
    const auto listening = [&] {
      // Opened afresh on every call, so each poll reads all that the daemon has written so far.
      std::ifstream log(folder / "dbus.log");
      const std::string text((std::istreambuf_iterator<char>(log)), {});
      // A substring search, because the daemon may print more after the address, such as its guid.
      return text.find(address.toStdString()) != std::string::npos;
    };
    // At most 500 rounds of 10 ms, about 5 seconds; the assertion below then looks one last time.
    for (int i = 0; i < 500 && !listening(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(listening()) << "the private bus did not start";
  }
  void TearDown() override {
    // The daemon goes first because its socket and log lie in the folder removed next.
    daemon.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

TEST_F(FileManagerTest, TheFileManagerGetsTheFileAddress) {
  QDBusConnection service = QDBusConnection::connectToBus(address, "file-manager");
  ASSERT_TRUE(service.isConnected());
  StandInFileManager manager;
  // The object is registered before the service name, so whoever finds the name on the bus also
  // finds something that answers.
  ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
  ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
  QDBusConnection client = QDBusConnection::connectToBus(address, "client");
  ASSERT_TRUE(client.isConnected());

  struct Case {
    fs::path file;
    QString uri;
  };
  const std::vector<Case> cases = {
      {"/home/me/.quendrile/recordings/rec-a/recording.m4a",
       "file:///home/me/.quendrile/recordings/rec-a/recording.m4a"},
      // Spaces and other characters outside the address grammar are escaped.
      {"/home/me/My Files/rec-b/recording #2.m4a",
       "file:///home/me/My%20Files/rec-b/recording%20%232.m4a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    // Empty means no answer yet, which a plain bool could not tell apart from the answer false.
    std::optional<bool> answered;
    manager.shown.clear();
    showInFileManager(
        c.file, [&](bool yes) { answered = yes; }, client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 5000));
    EXPECT_EQ(answered, true);
    EXPECT_EQ(manager.shown, QStringList{c.uri});
    EXPECT_EQ(manager.member, "org.freedesktop.FileManager1.ShowItems");
  }
  service.unregisterService("org.freedesktop.FileManager1");
  QDBusConnection::disconnectFromBus("client");
  QDBusConnection::disconnectFromBus("file-manager");
}

TEST_F(FileManagerTest, WithoutAFileManagerTheFallbackRuns) {
  QDBusConnection client = QDBusConnection::connectToBus(address, "lonely-client");
  ASSERT_TRUE(client.isConnected());
  std::optional<bool> answered;
  showInFileManager(
      "/tmp/rec-a/recording.m4a", [&](bool yes) { answered = yes; }, client);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 5000));
  EXPECT_EQ(answered, false);
  QDBusConnection::disconnectFromBus("lonely-client");

  // A connection to no bus at all answers at once.
  std::optional<bool> atOnce;
  showInFileManager(
      "/tmp/rec-a/recording.m4a", [&](bool yes) { atOnce = yes; },
      QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nowhere"));
  // Checked with no event loop run in between, so the callback must have been called before
  // showInFileManager returned.
  EXPECT_EQ(atOnce, false);
}

// A stand-in opener: a shell script that notes its argument and then runs `body`.
fs::path opener(const fs::path& folder, const std::string& name, const std::string& body) {
  const fs::path script = folder / name;
  // The stream is a temporary, closed at the end of this statement; running a script still open
  // for writing can fail. The argument is noted before `body` runs, so an opener that fails leaves
  // its line too.
  std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> \"" << (folder / "opened").string() << "\"\n"
                        << body << "\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

TEST_F(FileManagerTest, TheFolderGoesToTheDefaultOpenerWhoseFailureIsTold) {
  struct Case {
    const char* name;
    std::string body;  // empty: no opener at all
    bool opened;
  };
  const std::vector<Case> cases = {
      {"exits cleanly", "exit 0", true},
      {"finds no handler", "exit 3", false},
      {"keeps the handler in front", "sleep 30", true},
      {"is missing", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripts append to this file, and only its first line is read below, so a line from the
    // case before would hide the new one.
    fs::remove(folder / "opened");
    const fs::path program = c.body.empty() ? fs::path() : opener(folder, "open", c.body);
    std::optional<bool> answered;
    openFolder(
        "/home/me/.quendrile/recordings/rec-a", [&](bool yes) { answered = yes; }, program, 300);
    EXPECT_FALSE(answered.has_value()) << "answers on the event loop";
    // The third script sleeps 30 seconds while this wait ends after 5, so an opener that keeps
    // running must be reported as a success before it exits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 5000));
    EXPECT_EQ(answered, c.opened);
    if (!c.body.empty()) {
      std::string line;
      std::getline(std::ifstream(folder / "opened"), line);
      EXPECT_EQ(line, "/home/me/.quendrile/recordings/rec-a");
    }
  }
}

TEST_F(FileManagerTest, WithNoFileManagerOnTheBusTheFolderOpenerOnThePathDecides) {
  const QByteArray path = qgetenv("PATH");
  // With only the test's folder on the path, an xdg-open installed on the machine cannot be found.
  // The scripts still run, since they name /bin/sh in full and use just the shell's own echo and
  // exit.
  qputenv("PATH", QByteArray::fromStdString(folder.string()));
  EXPECT_EQ(defaultFolderOpener(), fs::path());
  for (const auto& [body, shown] : {std::pair{"exit 0", true}, std::pair{"exit 4", false}}) {
    SCOPED_TRACE(body);
    // Overwrites the script of the round before: exit status 0 must give true, then 4 must give
    // false.
    opener(folder, "xdg-open", body);
    EXPECT_EQ(defaultFolderOpener(), folder / "xdg-open");
    std::optional<bool> answered;
    // The bus of this test has no file manager.
    QDBusConnection lonely = QDBusConnection::connectToBus(address, "reveal-client");
    ASSERT_TRUE(lonely.isConnected());
    revealFile(
        "/tmp/rec-b/recording.m4a", [&](bool yes) { answered = yes; }, lonely);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 8000));
    EXPECT_EQ(answered, shown);
    std::string line;
    std::getline(std::ifstream(folder / "opened"), line);
    // The opener gets the parent folder, not the file: /tmp/rec-b/recording.m4a becomes
    // /tmp/rec-b.
    EXPECT_EQ(line, "/tmp/rec-b");
    fs::remove(folder / "opened");
    QDBusConnection::disconnectFromBus("reveal-client");
  }
  // The environment belongs to the whole process, so tests that run later need the old value to
  // find programs such as dbus-daemon.
  qputenv("PATH", path);
}

}  // namespace
}  // namespace quendrile::app

int main(int argc, char** argv) {
  // Has to exist before the tests and outlive them, as the D-Bus connections and qWaitFor depend
  // on its event handling.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
