// Quitting the built application while it recognises a dictation, on a test desktop: the
// executable with its interface library, a temporary home holding a speech model whose
// recognition takes many seconds, a private PulseAudio daemon's microphone, the hotkey held
// through XTEST while speech plays into another application's window. Quit through the menu's
// shortcut ends the process within a second, and a copy started right after comes up with its
// own window and takes the requests of later starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Quendrile/dictation/engines/model_catalog.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/accessibility_bus.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_display.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fixture_gate.h"
// The X headers come last: their macros clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quendrile::app {
namespace {

using platform::testing::ChildProcess;
using platform::testing::readFile;
using platform::testing::waitUntil;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The bound of the quit. A build with AddressSanitizer (the tests' usual build, and then the
// application's too) pays for every free of the speech model's buffers, which on a loaded
// machine takes seconds: there the wall-clock bound only catches a quit that hangs, and what the
// process still computes after the Quit shows whether the recognition was stopped or run to its
// end (this model's recognition is tens of processor-seconds; stopping it and ending is about
// one under AddressSanitizer).
#if defined(__SANITIZE_ADDRESS__)
constexpr double quitBoundSeconds = 30.0;
#else
constexpr double quitBoundSeconds = 1.0;
#endif
constexpr double quitWorkBoundSeconds = 6.0;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor seconds `pid` has used so far, all its threads together; nothing once it is gone.
std::optional<double> processorSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold spaces, closed by the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long user = 0;
  unsigned long long system = 0;
  // utime and stime are the 14th and 15th fields; the 3rd is the first after the name.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// How many processors `pid` keeps busy over the next `window`.
double busyProcessors(pid_t pid, std::chrono::milliseconds window = 300ms) {
  const auto before = processorSeconds(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(window);
  const auto after = processorSeconds(pid);
  if (!before || !after) return 0;
  return (*after - *before) / secondsSince(start);
}

class DesktopQuit : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    folder = new fs::path(platform::testing::testFolder("app-desktop-quit"));
    xvfb = new platform::testing::XvfbDisplay(*folder);
    if (!xvfb->ready()) return;
    bus = new platform::testing::AccessibilityBus(*folder / "bus", xvfb->name());
    if (!bus->ready()) return;
    pulse = new platform::testing::PrivatePulseDaemon(*folder / "pulse");
  }
  static void TearDownTestSuite() {
    delete pulse;
    delete bus;
    delete xvfb;
    delete folder;
    pulse = nullptr;
    bus = nullptr;
    xvfb = nullptr;
    folder = nullptr;
  }

 protected:
  void SetUp() override {
    QUENDRILE_REQUIRE_FIXTURE(xvfb->ready(), xvfb->why());
    QUENDRILE_REQUIRE_FIXTURE(bus->ready(), bus->why());
    QUENDRILE_REQUIRE_FIXTURE(pulse->ready(), pulse->why());
    ASSERT_TRUE(pulse->setDefaultSource(platform::testing::PrivatePulseDaemon::micName));
    home = *folder / "home";
    fs::create_directories(home / ".config");
    // A short temporary folder: the single-instance socket's path must fit in 108 bytes.
    char pattern[] = "/tmp/quendrile-quit-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    tmp = pattern;
    fs::create_directories(tmp / "runtime");
    fs::permissions(tmp / "runtime", fs::perms::owner_all);
    // The model the application looks for, in place so that it downloads nothing.
    const fs::path placed = home / ".quendrile" / "models" / dictation::ModelCatalog::model().file;
    fs::create_directories(placed.parent_path());
    fs::copy_file(dictation::fixtures::slowEncoderModel(), placed,
                  fs::copy_options::overwrite_existing);
  }

  void TearDown() override {
    if (!tmp.empty()) fs::remove_all(tmp);
  }

  // `leakCheck` false: the copy ends without LeakSanitizer's scan (see the quit below).
  std::unique_ptr<ChildProcess> start(const std::string& log, bool leakCheck = true) {
    std::vector<std::string> env = xvfb->clientEnvironment();
    if (!leakCheck) {
      const char* options = std::getenv("ASAN_OPTIONS");
      env.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") +
                    ":detect_leaks=0");
    }
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus->sessionAddress());
    env.push_back("PULSE_SERVER=" + pulse->server());
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (tmp / "runtime").string());
    env.push_back("TMPDIR=" + tmp.string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    env.push_back("QUENDRILE_INTERFACE_LIBRARY=");  // the build's own, beside the executable
    env.push_back("QUENDRILE_DEBUG=1");             // the recogniser says when it is ready
    return std::make_unique<ChildProcess>(std::vector<std::string>{QUENDRILE_EXECUTABLE}, env,
                                          (*folder / log).string());
  }

  std::string log(const std::string& name) const { return readFile(*folder / name); }

  static inline fs::path* folder = nullptr;
  static inline platform::testing::XvfbDisplay* xvfb = nullptr;
  static inline platform::testing::AccessibilityBus* bus = nullptr;
  static inline platform::testing::PrivatePulseDaemon* pulse = nullptr;
  fs::path home;
  fs::path tmp;
};

TEST_F(DesktopQuit, QuitDuringARecognitionEndsWithinASecondAndANewStartComesUp) {
  // The copy quit mid-recognition may still await a reply the ended shell never sends (a
  // device refresh after the dictation); what that leaves at exit is not what this test is
  // about, and its scan would only lengthen the quit.
  auto running = start("running.log", false);
  const auto warmedUp = [&] {
    const std::string text = log("running.log");
    return text.find("[quendrile] whisper warm-up took") != std::string::npos ||
           text.find("[quendrile] whisper warm-up failed") != std::string::npos ||
           text.find("[quendrile] whisper warm-up stopped") != std::string::npos;
  };
  ASSERT_TRUE(waitUntil(warmedUp, 120s)) << log("running.log");
  auto display = platform::x11::openDisplay(xvfb->name());
  Window window = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        return (window = platform::testing::viewableTopLevel(display.get(), "Quendrile",
                                                             running->pid())) != 0;
      },
      30s))
      << log("running.log");

  // Another application's window holds the focus, as it does when a user dictates.
  std::vector<std::string> targetEnv = bus->clientEnvironment();
  targetEnv.push_back("QT_QPA_PLATFORM=xcb");
  targetEnv.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
  ChildProcess target({QUENDRILE_TEXT_TARGET, "paste-only"}, targetEnv,
                      (*folder / "target.log").string());
  std::string ready;
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::string text = log("target.log");
        const auto at = text.find("ready ");
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        ready = text.substr(at + 6, text.find('\n', at) - at - 6);
        return true;
      },
      15s));
  const Window targetWindow = std::strtoul(ready.c_str(), nullptr, 10);
  ASSERT_TRUE(waitUntil(
      [&] { return platform::testing::giveInputFocus(display.get(), targetWindow); }, 10s));

  // A dictation on the hotkey; once it is let go the recognition keeps the process busy.
  platform::testing::XTestKeyboard keyboard(xvfb->name());
  ASSERT_TRUE(keyboard.connected());
  keyboard.press(XK_Alt_R);
  keyboard.sync();
  std::this_thread::sleep_for(500ms);
  auto player = pulse->play(dictation::fixtures::spokenWav("the quick brown fox"));
  ASSERT_TRUE(waitUntil([&] { return player->exited(); }, 30s));
  std::this_thread::sleep_for(300ms);
  keyboard.release(XK_Alt_R);
  keyboard.sync();
  const auto released = Clock::now();
  double busy = 0;
  ASSERT_TRUE(waitUntil([&] { return (busy = busyProcessors(running->pid())) > 0.5; }, 10s))
      << "the recognition never started\n"
      << log("running.log");
  const double recognising = secondsSince(released);

  // Quit as a user does: the Quendrile window in front, its menu's Quit shortcut.
  ASSERT_TRUE(
      waitUntil([&] { return platform::testing::giveInputFocus(display.get(), window); }, 10s));
  const auto usedAtQuit = processorSeconds(running->pid());
  const auto asked = Clock::now();
  keyboard.tap({XK_Control_L, XK_q});
  keyboard.sync();
  // A start right after the request, as an impatient user makes it.
  auto next = start("next.log");
  // Ended, but not yet reaped: its processor time can still be read.
  const bool ended = waitUntil(
      [&] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(running->pid()), &info,
                        WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == running->pid();
      },
      60s);
  const double took = secondsSince(asked);
  const auto usedAtEnd = processorSeconds(running->pid());
  const auto status = running->wait(30s);
  ASSERT_TRUE(ended && status.has_value()) << "still running\n" << log("running.log");
  EXPECT_EQ(*status, 0) << log("running.log");
  EXPECT_LT(took, quitBoundSeconds) << log("running.log");
  ASSERT_TRUE(usedAtQuit && usedAtEnd);
  const double workAfterQuit = *usedAtEnd - *usedAtQuit;
  EXPECT_LT(workAfterQuit, quitWorkBoundSeconds) << log("running.log");
  std::printf(
      "[ figures  ] recognising %.2f s after the release (%.1f processors busy); ended %.3f s "
      "after Quit, having computed %.2f processor-seconds more\n",
      recognising, busy, took, workAfterQuit);

  // The new copy comes up with its own window and answers a later start.
  Window nextWindow = 0;
  EXPECT_TRUE(waitUntil(
      [&] {
        return (nextWindow = platform::testing::viewableTopLevel(display.get(), "Quendrile",
                                                                 next->pid())) != 0;
      },
      60s))
      << log("next.log");
  EXPECT_FALSE(next->exited()) << log("next.log");
  auto later = start("later.log");
  EXPECT_EQ(later->wait(30s), std::optional<int>(0)) << log("later.log");
  ASSERT_EQ(::kill(next->pid(), SIGTERM), 0);
  EXPECT_EQ(next->wait(30s), std::optional<int>(0)) << log("next.log");
}

}  // namespace
}  // namespace quendrile::app
