// The quendrile executable itself on a test X server: a later start hands its URL to the
// running copy and ends at once, and SIGTERM or SIGINT ends the running copy normally.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/testing/xvfb_test.h"
#include "platform/testing/child_process.h"

namespace quendrile::app {
namespace {

using platform::testing::ChildProcess;
using platform::testing::readFile;
using namespace std::chrono_literals;

class Executable : public platform::testing::XvfbTest<Executable> {
 public:
  static constexpr const char* displayName = "app-executable";

 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    folder = xvfb->folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder / "home" / ".config");
    // A short temporary folder: a socket path must fit in 108 bytes.
    char pattern[] = "/tmp/quendrile-exe-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    tmp = pattern;
    std::filesystem::create_directories(tmp / "runtime");
    std::filesystem::permissions(tmp / "runtime", std::filesystem::perms::owner_all);
  }

  // The environment of a user session with no sound server and no session bus; the socket
  // of the single instance lives in the session's runtime folder, a short one of the test's.
  std::vector<std::string> environment() const {
    auto env = xvfb->clientEnvironment();
    env.push_back("HOME=" + (folder / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (folder / "home" / ".config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (tmp / "runtime").string());
    env.push_back("TMPDIR=" + tmp.string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("PULSE_SERVER=unix:/nonexistent/quendrile-pulse");
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quendrile-bus");
    // The shell's own process life alone, with an empty window: the interface would start
    // downloading the speech model here, and its network threads could still be ending when a
    // signal ends the process. The installed-application test runs the binary with its
    // interface (and a model in place).
    env.push_back("QUENDRILE_INTERFACE_LIBRARY=/nonexistent/libApp.so");
    return env;
  }

  std::unique_ptr<ChildProcess> start(std::vector<std::string> args, const std::string& log) {
    args.insert(args.begin(), QUENDRILE_EXECUTABLE);
    return std::make_unique<ChildProcess>(args, environment(), (folder / log).string());
  }

  // The first copy is up once its socket answers: a later start then hands over and ends.
  bool handsOver(const std::vector<std::string>& args, const std::string& log) {
    auto later = start(args, log);
    const auto status = later->wait(30s);
    return status == 0;
  }

  void TearDown() override {
    if (!tmp.empty()) std::filesystem::remove_all(tmp);
  }

  std::filesystem::path folder;
  std::filesystem::path tmp;
};

TEST_F(Executable, ALaterStartHandsOverAndTheSignalsEndTheRunningCopyNormally) {
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
    auto running = start({}, "running.log");
    // Until the first copy listens, a later start would become the running copy itself; so
    // wait for the first copy's socket file before asking.
    ASSERT_TRUE(platform::testing::waitUntil(
        [&] { return std::filesystem::is_socket(tmp / "runtime" / "quendrile.socket"); }, 60s))
        << readFile(folder / "running.log");
    EXPECT_TRUE(handsOver({"quendrile://settings"}, "url.log")) << readFile(folder / "url.log");
    EXPECT_TRUE(handsOver({}, "reopen.log")) << readFile(folder / "reopen.log");
    EXPECT_FALSE(running->exited()) << "the running copy stays";

    ASSERT_EQ(::kill(running->pid(), number), 0);
    const auto status = running->wait(30s);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0) << "a signal death reads 128 + its number\n"
                          << readFile(folder / "running.log");
  }
}

// A start while the running copy is quitting neither hands its request to the ending copy nor
// gives up: it waits for that copy to end and comes up itself.
TEST_F(Executable, AStartWhileTheRunningCopyQuitsComesUpItself) {
  const auto socket = tmp / "runtime" / "quendrile.socket";
  auto running = start({}, "running.log");
  ASSERT_TRUE(platform::testing::waitUntil([&] { return std::filesystem::is_socket(socket); }, 60s))
      << readFile(folder / "running.log");
  ASSERT_EQ(::kill(running->pid(), SIGTERM), 0);
  auto next = start({}, "next.log");
  const auto status = running->wait(30s);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 0) << readFile(folder / "running.log");
  // The new copy listens on the socket of its own and stays.
  EXPECT_TRUE(platform::testing::waitUntil(
      [&] { return next->exited() || std::filesystem::is_socket(socket); }, 60s));
  EXPECT_FALSE(next->exited()) << readFile(folder / "next.log");
  EXPECT_TRUE(handsOver({}, "reopen.log")) << readFile(folder / "reopen.log");
  ASSERT_EQ(::kill(next->pid(), SIGTERM), 0);
  EXPECT_EQ(next->wait(30s), 0) << readFile(folder / "next.log");
}

TEST_F(Executable, ARelaunchedCopyWaitsForTheCopyBeforeIt) {
  // The copy being replaced: a process that ends when the test says so.
  auto before = std::make_unique<ChildProcess>(std::vector<std::string>{"sleep", "1000"},
                                               std::vector<std::string>{});
  auto relaunched =
      start({"--after-pid=" + std::to_string(before->pid()), "quendrile://settings"}, "new.log");
  const auto socket = tmp / "runtime" / "quendrile.socket";
  // Longer than a start-up takes here: the new copy has not claimed the socket.
  std::this_thread::sleep_for(10s);
  EXPECT_FALSE(std::filesystem::exists(socket)) << readFile(folder / "new.log");
  EXPECT_FALSE(relaunched->exited());
  before.reset();  // the old copy ends
  EXPECT_TRUE(platform::testing::waitUntil([&] { return std::filesystem::is_socket(socket); }, 60s))
      << readFile(folder / "new.log");
  ASSERT_EQ(::kill(relaunched->pid(), SIGTERM), 0);
  EXPECT_EQ(relaunched->wait(30s), 0) << readFile(folder / "new.log");
}

// Without any display the executable explains itself and ends with status 1 instead of letting
// the toolkit abort.
TEST(ExecutableWithoutDisplay, SaysItNeedsADesktopSessionAndEndsWithStatusOne) {
  char pattern[] = "/tmp/quendrile-nodisplay-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path tmp = pattern;
  const auto log = tmp / "out.log";
  std::optional<int> status;
  {
    ChildProcess process({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                          QUENDRILE_EXECUTABLE},
                         {"HOME=" + tmp.string(), "XDG_RUNTIME_DIR=" + tmp.string()}, log.string());
    status = process.wait(30s);
  }
  const std::string output = readFile(log);
  std::filesystem::remove_all(tmp);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 1) << output;
  EXPECT_NE(output.find("Quendrile needs a graphical desktop session"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("Reinstalling the application"), std::string::npos) << output;
}

}  // namespace
}  // namespace quendrile::app
