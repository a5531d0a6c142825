// The QtKeychain backend on a private session bus that offers no secret service: a secret
// written there stays in memory for the run (one log line), and no file under the test's home
// holds it.
#include "platform/credentials/linux/keychain_credential_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::platform {
namespace {

namespace fs = std::filesystem;

// Runs the Qt event loop by hand until the predicate holds, because a job's answer arrives only
// while events are processed. The predicate is tested before the clock, so an answer that is
// already there returns true without processing anything. False means that the limit, 30 seconds
// by default, has passed.
template <class Predicate>
bool pumpUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Every file under `root` whose bytes contain `needle`.
std::vector<std::string> filesHolding(const fs::path& root, const std::string& needle) {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error code, a root that cannot be opened gives an empty walk instead of an exception.
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    // Skips folders and also the bus socket, which lies in the same temporary home.
    if (!entry.is_regular_file(ec)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(needle) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

// Gives the test its own D-Bus daemon, with socket, log and home in one temporary folder, and
// points the process environment there. The daemon is started without a secret service, which is
// the condition under test.
class PrivateSessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    const fs::path folder = home_.path().toStdString();
    const fs::path socket = folder / "bus";
    // Linux limits a Unix socket path to 108 bytes including the final zero, so a deep temporary
    // folder could make the address unusable.
    QUENDRILE_REQUIRE_FIXTURE(socket.string().size() < 100, "socket path too long: " << socket);
    const std::string address = "unix:path=" + socket.string();
    try {
      bus_ = std::make_unique<testing::ChildProcess>(
          std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   "--address=" + address},
          std::vector<std::string>{}, (folder / "dbus.log").string());
    } catch (const std::exception& failure) {
      QUENDRILE_REQUIRE_FIXTURE(false, "dbus-daemon could not be started: " << failure.what());
    }
    // A started process does not yet mean a listening bus, so this waits for the socket to appear,
    // at most 500 times 10 ms, or about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(socket); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(socket)) << "the private session bus did not start";
    // Everything a secret-service client or its plain-file fallback would write lies under the
    // temporary home.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // Set before the test body creates the application and the store, so that clients first
    // reading these variables then find the private values; the 1 replaces inherited ones.
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }

  // Declared before the bus and so destroyed after it: the folder with the socket and log outlasts
  // the process object.
  QTemporaryDir home_;
  std::unique_ptr<testing::ChildProcess> bus_;
};

TEST_F(PrivateSessionBus, WithoutASecretServiceSecretsStayInMemoryAndNowhereInTheClear) {
  int argc = 1;
  char name[] = "platform_credentials_tests";
  char* argv[] = {name, nullptr};
  // The application keeps references to argc and argv, so both are locals declared ahead of it. It
  // must exist before any events can be pumped.
  QCoreApplication app(argc, argv);

  std::vector<std::string> lines;
  KeychainCredentialStore store(QStringLiteral("QuendrileTest"),
                                [&](std::string_view line) { lines.emplace_back(line); });
  const std::string secret = "refresh-0123456789-secret";

  std::optional<bool> written;
  store.write("session", secret, [&](bool ok) { written = ok; });
  ASSERT_TRUE(pumpUntil([&] { return written.has_value(); }));
  EXPECT_TRUE(*written);
  EXPECT_TRUE(store.inMemory());
  // Fatal on failure, because the next checks index the first line.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("memory"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find(secret), std::string::npos) << "the log line names the secret";

  // The outer optional tells whether the answer has come, the inner one is the answer itself,
  // where empty means no such secret.
  std::optional<std::optional<std::string>> read;
  store.read("session", [&](std::optional<std::string> value) { read = std::move(value); });
  ASSERT_TRUE(pumpUntil([&] { return read.has_value(); }));
  EXPECT_EQ(*read, secret);

  // A second write stays in memory without another log line.
  std::optional<bool> again;
  store.write("session", secret + "-2", [&](bool ok) { again = ok; });
  ASSERT_TRUE(pumpUntil([&] { return again.has_value(); }));
  EXPECT_EQ(lines.size(), 1u);

  // The searched text is the common start of both secrets, so one search covers the first and the
  // second write.
  EXPECT_TRUE(filesHolding(home_.path().toStdString(), "refresh-0123456789").empty());

  bool removed = false;
  store.remove("session", [&] { removed = true; });
  ASSERT_TRUE(pumpUntil([&] { return removed; }));
  // Without the reset the old answer would end the wait at once, and the check below would see the
  // secret from before the removal.
  read.reset();
  store.read("session", [&](std::optional<std::string> value) { read = std::move(value); });
  ASSERT_TRUE(pumpUntil([&] { return read.has_value(); }));
  EXPECT_FALSE(read->has_value());
}

}  // namespace
}  // namespace quendrile::platform
