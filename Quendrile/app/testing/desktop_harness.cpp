// clang-format off
#include "Quendrile/app/testing/desktop_harness.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/app/tests/shell_doubles.h"
#include "Quendrile/dictation/engines/model_catalog.h"
#include "Quendrile/dictation/engines/qwen/tests/qwen_test_support.h"
#include "helpers/qwen/scripted_runner.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "Quendrile/recording/recording_diarizer.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"
#include "platform/login_item/fake/fake_login_item.h"
#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/accessibility_bus.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_display.h"
// The X headers come last: their macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>
// clang-format on

namespace quendrile::app::testing {

using channel::Value;
using namespace std::chrono_literals;

// Runs the Qt event loop on the calling thread until the condition holds or the time is up. A
// condition that already holds returns true without handling any event.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(2);
  // Each tick ends the current run of the loop, so the condition is read again about every 2 ms
  // even when no other event arrives.
  QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
  tick.start();
  while (!done()) {
    // The time is checked only after the condition failed, so a condition that came true during
    // the last wait still counts, even slightly past the limit.
    if (timer.elapsed() > limit.count()) return false;
    // Waits for events (at most one tick) instead of spinning: a busy waiter takes a processor
    // from the work it waits for.
    loop.exec();
  }
  return true;
}

void spinFor(std::chrono::milliseconds time) {
  // The condition never holds, so this keeps handling events for the whole time, unlike a sleep,
  // which would hold them up.
  spinUntil([] { return false; }, time);
}

std::string TargetWindow::logText() const { return platform::testing::readFile(log); }

bool TargetWindow::saw(const std::string& line) const {
  // The added newline lets the first line match as well. Only whole, finished lines count: "ready
  // 12" is not found in "ready 123", nor in a last line still lacking its newline.
  return ("\n" + logText()).find("\n" + line + "\n") != std::string::npos;
}

// Returns what follows the prefix on the newest line that starts with it. A log of "ready 5" and
// then "ready 7" gives "7" for the prefix "ready ", and no match gives an empty string.
std::string TargetWindow::last(const std::string& prefix) const {
  const std::string text = "\n" + logText();
  const auto at = text.rfind("\n" + prefix);
  if (at == std::string::npos) return {};
  // Skips the newline and the prefix. In the example the match is at 8, so the value starts at 8 +
  // 1 + 6 = 15.
  const auto start = at + 1 + prefix.size();
  // When the last line has no newline yet, the count becomes huge and substr stops at the end of
  // the text.
  return text.substr(start, text.find('\n', start) - start);
}

// Brings up the display, then the bus, which needs the display's name, then the sound server. The
// first one that is not ready leaves its reason in why_ and ends the construction, so the later
// members stay null.
DesktopHarness::DesktopHarness(const std::filesystem::path& folder, std::string textTargetProgram,
                               platform::testing::PrivatePulseDaemonOptions sound)
    : textTarget_(std::move(textTargetProgram)) {
  xvfb_ = std::make_unique<platform::testing::XvfbDisplay>(folder);
  if (!xvfb_->ready()) {
    why_ = xvfb_->why();
    return;
  }
  bus_ = std::make_unique<platform::testing::AccessibilityBus>(folder / "bus", xvfb_->name());
  if (!bus_->ready()) {
    why_ = bus_->why();
    return;
  }
  pulse_ = std::make_unique<platform::testing::PrivatePulseDaemon>(folder / "pulse", sound);
  if (!pulse_->ready()) {
    why_ = pulse_->why();
    return;
  }
  home_ = folder / "home";
  std::filesystem::create_directories(home_ / ".config");
  ::setenv("HOME", home_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
  ::setenv("DISPLAY", xvfb_->name().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->sessionAddress().c_str(), 1);
  // The environment must be set before this, because Qt reads its platform plugin and display when
  // the application object is created.
  ensureApplication();
  main_ = std::make_unique<dispatch::QtMainQueue>();
  // The queue is registered by plain pointer while main_ owns it, so the destructor has to
  // unregister it.
  dispatch::setMainQueue(main_.get());
  keyboard_ = std::make_unique<platform::testing::XTestKeyboard>(xvfb_->name());
}

// Tears down in roughly the reverse order of the setup. The application goes first, since it uses
// the queue, the sound server, the bus and the display.
DesktopHarness::~DesktopHarness() {
  application_.reset();
  keyboard_.reset();
  // A construction that stopped early never registered a queue, so there is nothing to clear then.
  // Otherwise this must come before the queue is destroyed, or a dangling pointer would stay
  // registered.
  if (main_) dispatch::setMainQueue(nullptr);
  main_.reset();
  pulse_.reset();
  bus_.reset();
  xvfb_.reset();
}

// Reads the string that the status icon made in startOptions writes into.
QString DesktopHarness::trayToolTip() const { return *toolTip_; }

const std::string& DesktopHarness::displayName() const { return xvfb_->name(); }

// The process id keeps test processes that run side by side from taking one another for the same
// instance.
QString DesktopHarness::instanceName() const {
  return QStringLiteral("quendrile-harness-%1").arg(::getpid());
}

void DesktopHarness::placeModel() {
  // The scripted model placed where the catalog looks.
  const auto model = whisperModel_
                         ? *whisperModel_
                         : dictation::fixtures::whisperModel(
                               "app-end-to-end", {"--mode", "scripted", "--lang", "en", "--text",
                                                  heardText, "--end-ts", "3.0"});
  const auto placed = dictation::ModelCatalog::path();
  std::filesystem::create_directories(placed.parent_path());
  // Without overwriting, a model left by an earlier start would make the copy throw.
  std::filesystem::copy_file(model, placed, std::filesystem::copy_options::overwrite_existing);
}

// Builds a model folder whose files have the byte sizes the diarizer declares but no real content.
void DesktopHarness::useStandInDiarization(std::filesystem::path helper,
                                           const std::filesystem::path& folder) {
  const std::filesystem::path models = folder / "diarization-models";
  std::filesystem::create_directories(models);
  for (const auto& [name, size] :
       {std::pair{"segmentation.onnx", recording::RecordingDiarizer::kSegmentationBytes},
        std::pair{"embedding.onnx", recording::RecordingDiarizer::kEmbeddingBytes}}) {
    // The file has to exist before it can be resized. Growing it then fills it with zeros, so no
    // large data is written by hand.
    std::ofstream(models / name).close();
    std::filesystem::resize_file(models / name, static_cast<std::uintmax_t>(size));
  }
  std::ofstream(models / "behaviour") << "valid";
  useDiarization(std::move(helper), models);
}

// Reads scriptedQwen_ without checking it, so it must be set first; startApplication calls this
// only then.
void DesktopHarness::placeQwenModel(StartOptions& options) {
  const auto model = dictation::testing::TestModel::make(1000);
  const auto catalog = model.catalog(home_);
  model.install(catalog);
  // heardText goes into the JSON as it is, so it must hold no quotes or backslashes.
  dictation::testing::writeFile(
      catalog.modelDirectory() / qwen::scriptFileName,
      std::string(R"({"answers":[{"text":")") + heardText + R"(","language":"English"}]})");
  options.qwenHelper = QwenHelperSetup{*scriptedQwen_, catalog, nullptr, nullptr};
}

// Points the application at the harness's own display and sound server, and keeps its preferences
// in memory so that one start leaves nothing for the next.
StartOptions DesktopHarness::startOptions() {
  StartOptions options;
  options.display = xvfb_->name();
  options.soundServer = pulse_->server();
  options.instanceName = instanceName();
  options.defaults = std::make_shared<platform::MemoryDefaults>();
  // The status item's tooltip is kept where the test can read it.
  struct TooltipIcon : RecordingIcon {
    std::shared_ptr<QString> shared;
    void setToolTip(const QString& text) override {
      RecordingIcon::setToolTip(text);
      *shared = text;
    }
  };
  // Every icon this factory makes writes to the same shared string, so the tooltip can still be
  // read after an icon is replaced or gone.
  options.statusIcon = [tip = toolTip_] {
    auto icon = std::make_unique<TooltipIcon>();
    icon->shared = tip;
    return icon;
  };
  if (diarization_) {
    options.diarizationHelper = diarization_->first;
    options.diarizationModels = diarization_->second;
  }
  // The view may not outlive the call, so the line is copied. The lambda also holds this harness,
  // which is one more reason why the destructor ends the application first.
  options.log = [this](std::string_view line) { shellLog_.emplace_back(line); };
  options.recognitionLimits = limits_;
  return options;
}

// Starts with the real interface library and returns nothing on success or the reason as text.
// Unlike startApplication, it records no events and activates nothing.
std::optional<std::string> DesktopHarness::startApplicationWithInterface(
    const std::filesystem::path& library) {
  placeModel();
  StartOptions options = startOptions();
  std::string why;
  options.rootWidget = loadRootWidgetFactory(library, why);
  if (!options.rootWidget) return "the interface library did not load: " + why;
  auto started = Application::start(std::move(options));
  if (!started.application) return "the application did not start: " + started.failure;
  application_ = std::move(started.application);
  return std::nullopt;
}

// The steps depend on their order: models are placed before the start, and the event handler is
// set before the first call, so states caused by the activation are recorded.
std::optional<std::string> DesktopHarness::startApplication() {
  if (!withoutModel_) placeModel();
  StartOptions options = startOptions();
  if (scriptedQwen_) placeQwenModel(options);
  // The test stands in for the interface: an empty window, whatever library the build made.
  options.rootWidget = [](channel::MessengerEnd&, QWidget*) -> QWidget* { return nullptr; };
  auto started = Application::start(std::move(options));
  if (!started.application) return "the application did not start: " + started.failure;
  application_ = std::move(started.application);

  // The interface's side of the dictation channel records every state event.
  channel::MethodChannel(application_->messenger().interface(), DictationBridge::channelName)
      .setMethodCallHandler([this](const channel::MethodCall& call, channel::Result result) {
        // The name of every incoming call is kept, while arguments are kept only for "state" and
        // "recording".
        events_.push_back(call.method);
        if (call.method == "state") {
          states_.push_back(call.arguments);
          // Filled together with states_, so the same index gives a state and the moment it
          // arrived.
          stateTimes_.push_back(std::chrono::steady_clock::now());
        }
        if (call.method == "recording") recordings_.push_back(call.arguments);
        result(channel::Reply::success());
      });
  // Success means the application answers with the very name it was given. A timeout or an error
  // gives no value and so fails the comparison as well.
  const auto device = call("setInputDevice", Value::map({{"device", pulse_->micName}}));
  if (device != Value(std::string(pulse_->micName))) return "the test microphone was not chosen";
  Value::Map activation{{"hotkey", hotkey}, {"language", "en"}, {"trigger", "push_to_talk"}};
  if (scriptedQwen_) activation["localAsrEngine"] = "qwen";
  const auto activated = call("activate", Value(std::move(activation)));
  // Without a model the activation may well answer false, so any successful reply is accepted;
  // only a timeout or an error reply fails.
  if (withoutModel_) return activated ? std::nullopt : std::optional<std::string>("no answer");
  if (activated != Value(true)) return "the activation failed";
  return std::nullopt;
}

std::optional<channel::Reply> DesktopHarness::reply(const std::string& method, Value arguments,
                                                    std::chrono::milliseconds limit) {
  // The answer is shared because a reply may come after the limit has passed. It then writes to
  // memory the callback still holds, not to a finished stack frame.
  auto answer = std::make_shared<std::optional<channel::Reply>>();
  channel::MethodChannel(application_->messenger().interface(), DictationBridge::channelName)
      .invokeMethod(method, std::move(arguments),
                    [answer](const channel::Reply& reply) { *answer = reply; });
  if (!spinUntil([&] { return answer->has_value(); }, limit)) return std::nullopt;
  return *answer;
}

// Folds a timeout and an error reply into the same empty result. A test that must tell them apart
// uses reply instead.
std::optional<Value> DesktopHarness::call(const std::string& method, Value arguments,
                                          std::chrono::milliseconds limit) {
  const auto answer = reply(method, std::move(arguments), limit);
  if (!answer || !answer->isSuccess()) return std::nullopt;
  return answer->value();
}

std::optional<TargetWindow> DesktopHarness::launch(const std::string& mode,
                                                   std::vector<std::string> args, bool accessible) {
  TargetWindow target;
  // The counter gives each launch its own log, so a second window of the same mode cannot be taken
  // as ready from the first one's lines.
  target.log = xvfb_->folder() / (mode + "-" + std::to_string(++launched_) + ".log");
  std::vector<std::string> argv{textTarget_, mode};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = xvfb_->clientEnvironment();
  if (accessible) {
    env = bus_->clientEnvironment();
    env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
  } else {
    // No session bus, so no accessibility bus either.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quendrile-bus");
    env.push_back("AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/quendrile-a11y-bus");
    env.push_back("NO_AT_BRIDGE=1");
    env.push_back("QT_ACCESSIBILITY=0");
  }
  env.push_back("QT_QPA_PLATFORM=xcb");
  target.process =
      std::make_unique<platform::testing::ChildProcess>(argv, env, target.log.string());
  // The target reports itself with a line "ready " followed by its window id in decimal, which is
  // read just below.
  if (!spinUntil([&] { return !target.last("ready ").empty(); }, 15s)) return std::nullopt;
  const Window window = std::strtoul(target.last("ready ").c_str(), nullptr, 10);
  auto display = platform::x11::openDisplay(xvfb_->name());
  // The focus request is repeated until it succeeds, because a window that has just reported ready
  // may not accept the focus yet.
  const bool focused =
      spinUntil([&] { return platform::testing::giveInputFocus(display.get(), window); });
  if (!focused) return std::nullopt;
  return target;
}

// The words come in order of arrival, with repeats kept, so a test can compare the whole sequence.
std::vector<std::string> DesktopHarness::stateWords() const {
  std::vector<std::string> words;
  for (const auto& state : states_) words.push_back(state.asMap().at("state").asText());
  return words;
}

bool DesktopHarness::sawState(const std::string& word) const {
  const auto words = stateWords();
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Searches from the newest state backwards. The pointer leads into states_, so use it before
// handling further events: a new state may move the stored ones.
const Value* DesktopHarness::lastState(const std::string& word) const {
  for (auto it = states_.rbegin(); it != states_.rend(); ++it) {
    if (it->asMap().at("state").asText() == word) return &*it;
  }
  return nullptr;
}

}  // namespace quendrile::app::testing
