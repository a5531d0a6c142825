// Revealing a file: a stand-in file manager on a private session bus receives the file's
// address; with nobody answering on the bus the fallback runs.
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
#include <thread>

#include "platform/testing/child_process.h"

namespace quendrile::app {
namespace {

namespace fs = std::filesystem;

// Answers ShowItems and keeps what it was asked.
class StandInFileManager final : public QDBusVirtualObject {
 public:
  QStringList shown;
  QString startupId;
  QString member;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    member = message.interface() + "." + message.member();
    const auto arguments = message.arguments();
    if (arguments.size() == 2) {
      shown += arguments[0].toStringList();
      startupId = arguments[1].toString();
    }
    connection.send(message.createReply());
    return true;
  }
};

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
    daemon = std::make_unique<platform::testing::ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=" + address.toStdString()},
        std::vector<std::string>{}, (folder / "dbus.log").string());
    for (int i = 0; i < 500 && !fs::exists(socket); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(socket)) << "the private bus did not start";
  }
  void TearDown() override {
    daemon.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

TEST_F(FileManagerTest, TheFileManagerGetsTheFileAddress) {
  QDBusConnection service = QDBusConnection::connectToBus(address, "file-manager");
  ASSERT_TRUE(service.isConnected());
  StandInFileManager manager;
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
      {"/home/me/My Files/rec-b/recording #2.m4a", "file:///home/me/My%20Files/rec-b/recording%20%232.m4a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    bool fellBack = false;
    manager.shown.clear();
    showInFileManager(c.file, [&] { fellBack = true; }, client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(manager.shown, QStringList{c.uri});
    EXPECT_EQ(manager.member, "org.freedesktop.FileManager1.ShowItems");
    QTest::qWait(100);
    EXPECT_FALSE(fellBack);
  }
  service.unregisterService("org.freedesktop.FileManager1");
  QDBusConnection::disconnectFromBus("client");
  QDBusConnection::disconnectFromBus("file-manager");
}

TEST_F(FileManagerTest, WithoutAFileManagerTheFallbackRuns) {
  QDBusConnection client = QDBusConnection::connectToBus(address, "lonely-client");
  ASSERT_TRUE(client.isConnected());
  bool fellBack = false;
  showInFileManager("/tmp/rec-a/recording.m4a", [&] { fellBack = true; }, client);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fellBack; }, 5000));
  QDBusConnection::disconnectFromBus("lonely-client");

  // A connection to no bus at all falls back at once.
  bool atOnce = false;
  showInFileManager("/tmp/rec-a/recording.m4a", [&] { atOnce = true; },
                    QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nowhere"));
  EXPECT_TRUE(atOnce);
}

}  // namespace
}  // namespace quendrile::app

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
