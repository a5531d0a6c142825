// The whole native road on a real X server: the application started in this process the way
// the executable starts it, driven over its dictation channel as the interface drives it; a
// target window in a process of its own; the hotkey pressed through XTEST; speech played into
// a private PulseAudio daemon's microphone; the scripted Whisper model; the real paste.
// GoogleTest, Qt and our headers come before the X headers, whose macros (None, Bool, Status)
// clash with their names.
// clang-format off
#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Quendrile/app/application.h"
#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/app/single_instance.h"
#include "Quendrile/app/tests/shell_doubles.h"
#include "Quendrile/dictation/engines/model_catalog.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"
#include "platform/login_item/fake/fake_login_item.h"
#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/accessibility_bus.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

namespace quendrile::app {
namespace {

using channel::Value;
using platform::testing::ChildProcess;
using platform::testing::readFile;
using namespace std::chrono_literals;

// Runs this thread's event loop until `done` or the deadline.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void spinFor(std::chrono::milliseconds time) {
  spinUntil([] { return false; }, time);
}

// A window of the text-target program, focused with XSetInputFocus.
struct Target {
  std::unique_ptr<ChildProcess> process;
  std::filesystem::path log;

  bool saw(const std::string& line) const {
    return readFile(log).find(line + "\n") != std::string::npos;
  }
  // The last line that starts with `prefix`, without it.
  std::string last(const std::string& prefix) const {
    const std::string text = readFile(log);
    const auto at = text.rfind("\n" + prefix);
    const auto start = text.rfind(prefix, 0) == 0 && at == std::string::npos ? prefix.size()
                       : at == std::string::npos                             ? std::string::npos
                                                 : at + 1 + prefix.size();
    if (start == std::string::npos) return {};
    return text.substr(start, text.find('\n', start) - start);
  }
};

class DesktopEndToEnd : public platform::testing::XvfbTest<DesktopEndToEnd> {
 public:
  static constexpr const char* displayName = "app-end-to-end";

  static void SetUpTestSuite() {
    XvfbTest::SetUpTestSuite();
    if (!xvfb->ready()) return;
    bus = new platform::testing::AccessibilityBus(xvfb->folder() / "bus", xvfb->name());
    pulse = new platform::testing::PrivatePulseDaemon(xvfb->folder() / "pulse");
    if (!bus->ready() || !pulse->ready()) return;
    // The application of this process lives on the test display, with the test's buses and a
    // home of its own.
    home = xvfb->folder() / "home";
    std::filesystem::create_directories(home / ".config");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("DISPLAY", xvfb->name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->sessionAddress().c_str(), 1);
    testing::ensureApplication();
    mainQueue = new dispatch::QtMainQueue();
    dispatch::setMainQueue(mainQueue);
  }

  static void TearDownTestSuite() {
    application.reset();
    dispatch::setMainQueue(nullptr);
    delete mainQueue;
    mainQueue = nullptr;
    delete pulse;
    pulse = nullptr;
    delete bus;
    bus = nullptr;
    XvfbTest::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped()) return;
    if (!bus->ready()) GTEST_SKIP() << bus->why();
    if (!pulse->ready()) GTEST_SKIP() << pulse->why();
    if (!application) startApplication();
    ASSERT_NE(application, nullptr);
    keyboard = std::make_unique<platform::testing::XTestKeyboard>(xvfb->name());
    states.clear();
  }

  // Started once for the suite, as main() starts it, then activated as the interface does.
  void startApplication() {
    // The scripted model placed where the catalog looks.
    const auto model = dictation::fixtures::whisperModel(
        "app-end-to-end", {"--mode", "scripted", "--lang", "en", "--text",
                           "the the quick brown fox", "--end-ts", "3.0"});
    const auto placed = dictation::ModelCatalog::path();
    std::filesystem::create_directories(placed.parent_path());
    std::filesystem::copy_file(model, placed, std::filesystem::copy_options::overwrite_existing);

    StartOptions options;
    options.display = xvfb->name();
    options.soundServer = pulse->server();
    options.instanceName = QStringLiteral("quendrile-end-to-end-%1").arg(::getpid());
    options.defaults = std::make_shared<platform::MemoryDefaults>();
    options.statusIcon = [] { return std::make_unique<testing::RecordingIcon>(); };
    options.log = [](std::string_view line) { shellLog().emplace_back(line); };
    auto started = Application::start(std::move(options));
    ASSERT_TRUE(started.application) << started.failure;
    application = std::move(started.application);

    // The interface's side of the dictation channel: it records every state event.
    channel::MethodChannel(application->messenger().interface(), DictationBridge::channelName)
        .setMethodCallHandler([](const channel::MethodCall& call, channel::Result result) {
          if (call.method == "state") states.push_back(call.arguments);
          result(channel::Reply::success());
        });
    ASSERT_EQ(call("setInputDevice", Value::map({{"device", pulse->micName}})),
              Value(std::string(pulse->micName)));
    ASSERT_EQ(
        call("activate",
             Value::map({{"hotkey", "RightAlt"}, {"language", "en"}, {"trigger", "push_to_talk"}})),
        Value(true))
        << ::testing::PrintToString(shellLog());
  }

  // A call over the channel, answered within the deadline.
  Value call(const std::string& method, Value arguments = {}) {
    std::optional<channel::Reply> reply;
    channel::MethodChannel(application->messenger().interface(), DictationBridge::channelName)
        .invokeMethod(method, std::move(arguments),
                      [&](const channel::Reply& answer) { reply = answer; });
    EXPECT_TRUE(spinUntil([&] { return reply.has_value(); }, 120s)) << method;
    EXPECT_TRUE(reply && reply->isSuccess()) << method;
    return reply && reply->isSuccess() ? reply->value() : Value();
  }

  Target launch(const std::string& mode, std::vector<std::string> args = {}) {
    Target target;
    target.log = xvfb->folder() / (mode + "-" + std::to_string(++launched) + ".log");
    std::vector<std::string> argv{QUENDRILE_TEXT_TARGET, mode};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = bus->clientEnvironment();
    env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    env.push_back("QT_QPA_PLATFORM=xcb");
    target.process = std::make_unique<ChildProcess>(argv, env, target.log.string());
    EXPECT_TRUE(spinUntil([&] { return !target.last("ready ").empty(); }, 15s))
        << readFile(target.log);
    const Window window = std::strtoul(target.last("ready ").c_str(), nullptr, 10);
    auto display = platform::x11::openDisplay(xvfb->name());
    EXPECT_TRUE(spinUntil([&] {
      platform::x11::ErrorTrap trap(display.get());
      XSetInputFocus(display.get(), window, RevertToParent, CurrentTime);
      if (trap.finish() != Success) return false;
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display.get(), &focus, &revert);
      return focus == window;
    }));
    return target;
  }

  // The state words the interface has received.
  static std::vector<std::string> stateWords() {
    std::vector<std::string> words;
    for (const auto& state : states) words.push_back(state.asMap().at("state").asText());
    return words;
  }
  static bool sawState(const std::string& word) {
    const auto words = stateWords();
    return std::find(words.begin(), words.end(), word) != words.end();
  }
  static const Value* lastState(const std::string& word) {
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
      if (it->asMap().at("state").asText() == word) return &*it;
    }
    return nullptr;
  }

  static std::vector<std::string>& shellLog() {
    static std::vector<std::string> lines;
    return lines;
  }

  static inline platform::testing::AccessibilityBus* bus = nullptr;
  static inline platform::testing::PrivatePulseDaemon* pulse = nullptr;
  static inline dispatch::QtMainQueue* mainQueue = nullptr;
  static inline std::unique_ptr<Application> application;
  static inline std::filesystem::path home;
  static inline std::vector<Value> states;
  static inline int launched = 0;
  std::unique_ptr<platform::testing::XTestKeyboard> keyboard;
};

TEST_F(DesktopEndToEnd, SpeechHeldOnTheHotkeyIsPastedIntoAnotherApplication) {
  Target target = launch("paste-only", {"--clipboard", "before"});
  ASSERT_TRUE(spinUntil([&] { return target.saw("clipboard: before"); })) << readFile(target.log);

  keyboard->press(XK_Alt_R);
  keyboard->sync();
  ASSERT_TRUE(spinUntil([] { return sawState("listening"); }))
      << ::testing::PrintToString(stateWords()) << ::testing::PrintToString(shellLog());
  const auto wav = dictation::fixtures::spokenWav("the quick brown fox");
  auto player = pulse->play(wav);
  ASSERT_TRUE(spinUntil([&] { return player->exited(); }, 30s));
  spinFor(500ms);  // the margin after the speech
  keyboard->release(XK_Alt_R);
  keyboard->sync();

  ASSERT_TRUE(spinUntil([&] { return target.saw("text: the quick brown fox"); }, 120s))
      << readFile(target.log) << ::testing::PrintToString(stateWords())
      << ::testing::PrintToString(shellLog());
  // The interface hears of it once the text is in.
  ASSERT_TRUE(spinUntil([] { return sawState("finished"); }, 10s))
      << ::testing::PrintToString(stateWords());
  const Value* finished = lastState("finished");
  EXPECT_EQ(finished->asMap().at("text"), Value("the quick brown fox"));
  EXPECT_EQ(finished->asMap().at("outcome"), Value("pasted"));
  EXPECT_EQ(finished->asMap().at("raw"), Value("the the quick brown fox"));
  // The target's own clipboard content comes back after the paste.
  EXPECT_TRUE(spinUntil([&] { return target.last("clipboard: ") == "before"; }, 10s))
      << readFile(target.log);
  // The interface has shown the result: the next dictation may begin.
  call("acknowledge");
}

TEST_F(DesktopEndToEnd, APasswordFieldIsRefusedAndGetsNothing) {
  Target target = launch("password");
  // The field must show on the accessibility bus before the press, as a user's would.
  spinFor(1500ms);
  keyboard->press(XK_Alt_R);
  keyboard->sync();
  ASSERT_TRUE(spinUntil([] { return sawState("refused"); }))
      << ::testing::PrintToString(stateWords()) << ::testing::PrintToString(shellLog());
  keyboard->release(XK_Alt_R);
  keyboard->sync();
  EXPECT_EQ(lastState("refused")->asMap().at("reason"), Value("secure_field"));
  EXPECT_FALSE(sawState("listening"));
  spinFor(1s);
  EXPECT_EQ(readFile(target.log).find("text: "), std::string::npos) << readFile(target.log);
  call("acknowledge");
}

TEST_F(DesktopEndToEnd, ALaterStartHandsItsURLToTheRunningCopy) {
  application->window().hide();
  StartOptions options;
  options.arguments = {"QUENDRILE://settings"};
  options.instanceName = QStringLiteral("quendrile-end-to-end-%1").arg(::getpid());
  bool handedOver = false;
  // The second start blocks while it waits for the answer; it runs on a thread of its own,
  // as it would in a process of its own.
  std::atomic<bool> done = false;
  std::thread second([&] {
    handedOver =
        SingleInstance::forward(options.instanceName, SingleInstance::requestOf(options.arguments));
    done = true;
  });
  spinUntil([&] { return done.load(); });
  second.join();
  EXPECT_TRUE(handedOver);
  EXPECT_TRUE(spinUntil([] { return application->window().isVisible(); }, 5s));
}

TEST_F(DesktopEndToEnd, TheMainWindowAndTheTrayMenuRender) {
  auto& window = application->window();
  window.show();
  ASSERT_TRUE(spinUntil([&] { return window.isVisible(); }));
  spinFor(300ms);
  const auto windowPng = platform::testing::renderPath("app/main-window.png");
  ASSERT_TRUE(window.grab().save(QString::fromStdString(windowPng.string())));
  QMenu* menu = application->delegate().statusItem->menu();
  ASSERT_NE(menu, nullptr);
  application->delegate().statusItem->menuNeedsUpdate();
  menu->adjustSize();
  const auto menuPng = platform::testing::renderPath("app/tray-menu.png");
  ASSERT_TRUE(menu->grab().save(QString::fromStdString(menuPng.string())));
  EXPECT_GE(window.width(), MainWindow::minimumContentSize.width());
  EXPECT_GT(menu->actions().size(), 5);
}

}  // namespace
}  // namespace quendrile::app
