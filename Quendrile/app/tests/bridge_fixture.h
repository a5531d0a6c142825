// A dictation bridge over fake ports and a fake interface end, with the main queue and the
// pipeline's global queue pumped by the test on one fake clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/app/fake/bridge_fakes.h"
#include "Quendrile/app/shortcut_driving.h"
#include "Quendrile/dictation/session/fake/session_fakes.h"
#include "Quendrile/dictation/values/app_context.h"
#include "platform/audio/fake/fake_input_devices.h"
#include "platform/desktop/fake/fake_insertion_services.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/services/fake/fake_services.h"
#include "platform/shell/fake/fake_shell_services.h"

namespace quendrile::app::testing {

// What one activation's completion received; it must be called exactly once.
struct Answer {
  std::vector<bool> values;
  bool answered() const { return !values.empty(); }
  bool once() const { return values.size() == 1; }
  bool value() const { return values.at(0); }
};

class BridgeFixture : public ::testing::Test {
 protected:
  using State = dictation::SessionState;

  dispatch::ManualQueue main{"main"};
  dispatch::ManualQueue global{"global", main.sharedClock()};
  dispatch::ScopedMainQueue scope{main, &global};

  std::shared_ptr<channel::Messenger> messenger = channel::Messenger::make();
  std::shared_ptr<fake::CallLog> log = std::make_shared<fake::CallLog>();
  std::shared_ptr<fake::FakeEngines> engines = std::make_shared<fake::FakeEngines>(log);
  std::shared_ptr<fake::FakeTranscriber> transcriber = std::make_shared<fake::FakeTranscriber>();
  std::shared_ptr<fake::FakeDiarizer> diarizer = std::make_shared<fake::FakeDiarizer>(log);
  std::shared_ptr<fake::FakeQwenModels> qwen = std::make_shared<fake::FakeQwenModels>(log);
  std::shared_ptr<fake::FakeShortcuts> shortcuts = std::make_shared<fake::FakeShortcuts>(log);
  std::shared_ptr<fake::FakeCues> cues = std::make_shared<fake::FakeCues>();
  std::shared_ptr<fake::FakeAppActivation> appActivation =
      std::make_shared<fake::FakeAppActivation>();

  // The session's desktop services and its capture.
  std::shared_ptr<dictation::fake::FakeCleaner> cleaner =
      std::make_shared<dictation::fake::FakeCleaner>();
  std::shared_ptr<platform::fake::FakeSecureField> secureField =
      std::make_shared<platform::fake::FakeSecureField>();
  std::shared_ptr<platform::fake::FakePermissions> permissions =
      std::make_shared<platform::fake::FakePermissions>();
  std::shared_ptr<platform::fake::FakeTextInserter> inserter =
      std::make_shared<platform::fake::FakeTextInserter>();
  // The shell's services.
  std::shared_ptr<platform::fake::FakePasteboard> pasteboard =
      std::make_shared<platform::fake::FakePasteboard>();
  std::shared_ptr<platform::FakeInputDevices> inputDevices =
      std::make_shared<platform::FakeInputDevices>();
  std::shared_ptr<fake::FakeSystemShortcuts> systemShortcuts =
      std::make_shared<fake::FakeSystemShortcuts>();
  platform::AccessibilityFocusReading focusReading;
  std::shared_ptr<platform::fake::FakeUrlOpener> urls =
      std::make_shared<platform::fake::FakeUrlOpener>();
  std::shared_ptr<platform::fake::FakeFilePanels> panels =
      std::make_shared<platform::fake::FakeFilePanels>();
  std::shared_ptr<platform::fake::FakeRelauncher> relauncher =
      std::make_shared<platform::fake::FakeRelauncher>();
  std::shared_ptr<platform::fake::FakeLaunchAtLogin> launchAtLogin =
      std::make_shared<platform::fake::FakeLaunchAtLogin>();
  int terminations = 0;
  int broughtToFront = 0;
  std::vector<std::string> logLines;
  std::shared_ptr<ShellServices> shell;  // made in ports(); tests may change it before make
  std::vector<std::shared_ptr<dictation::fake::FakeCapture>> captures;  // one per session
  std::vector<std::string> frontApps;  // answered in turn; the last one repeats
  std::size_t frontAppCalls = 0;

  std::vector<channel::MethodCall> events;  // what the interface received, in order
  // How the interface answers an event; empty: null.
  std::function<channel::Reply(const channel::MethodCall&)> interfaceAnswer;
  // Set by a test fixture's constructor to drive the shortcuts for real.
  std::shared_ptr<ShortcutDriver> driver;
  std::vector<std::string> modelPathLanguages;
  // The meeting capture the bridge makes, and how often it asked for one.
  std::shared_ptr<fake::FakeMeetingCapture> meetingCapture =
      std::make_shared<fake::FakeMeetingCapture>(log);
  int captureMakes = 0;
  // The players made, each with the file it was given (as the kernel names it).
  std::vector<std::shared_ptr<fake::FakePlayback>> players;
  std::vector<std::filesystem::path> playedFiles;
  bool playerRefuses = false;  // the maker answers nothing
  bool playerPlays = true;     // play() answers this
  // Files shown in the file manager; whether a file manager answers.
  std::vector<std::filesystem::path> shownFiles;
  bool fileShown = true;
  std::filesystem::path folder;
  std::filesystem::path modelFile;
  std::shared_ptr<DictationBridge> bridge;

  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("quendrile-bridge-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    modelFile = folder / "ggml-model.bin";
    frontApps = {"com.example.editor"};
    channel::MethodChannel(messenger->interface(), DictationBridge::channelName)
        .setMethodCallHandler([this](const channel::MethodCall& call, channel::Result result) {
          events.push_back(call);
          result(interfaceAnswer ? interfaceAnswer(call) : channel::Reply::success());
        });
    bridge = DictationBridge::make(messenger->shell(), ports());
    bridge->dictationContext().update([this](dictation::DictationContext& context) {
      context.frontApp.provider = [this] {
        const auto& app = frontApps[std::min(frontAppCalls, frontApps.size() - 1)];
        ++frontAppCalls;
        return app;
      };
      context.frontApp.nameProvider = [](const std::string& id) { return "Name of " + id; };
    });
    if (driver) driver->attach(bridge);
  }

  // Replaces one of the desktop's hooks on the bridge, keeping the others.
  template <class F>
  void setDesktopHook(F DesktopHooks::*hook, std::type_identity_t<F> value) {
    DesktopHooks hooks = bridge->desktopHooks();
    hooks.*hook = std::move(value);
    bridge->attachDesktop(std::move(hooks));
  }

  void TearDown() override {
    bridge.reset();
    main.runUntilIdle();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  BridgePorts ports() {
    BridgePorts p;
    p.engines = engines;
    p.makeSession = [this](std::shared_ptr<dictation::Recognizer> recognizer,
                           std::shared_ptr<const dictation::SharedDictationContext> context) {
      auto capture = std::make_shared<dictation::fake::FakeCapture>();
      captures.push_back(capture);
      auto made = dictation::DictationSession::make(capture, std::move(recognizer), cleaner,
                                                    {secureField, permissions, inserter}, {},
                                                    std::move(context));
      return made;
    };
    p.transcriber = transcriber;
    p.diarizer = diarizer;
    p.qwenModels = qwen;
    p.shortcuts = driver ? std::shared_ptr<ShortcutPort>(driver) : shortcuts;
    p.cues = cues;
    p.activation = appActivation;
    p.shell = shellServices();
    p.modelPath = [this](const std::string& language) {
      modelPathLanguages.push_back(language);
      return modelFile;
    };
    p.showFile = [this](const std::filesystem::path& file, std::function<void(bool)> done) {
      shownFiles.push_back(file);
      done(fileShown);
    };
    p.makeCapture = [this] {
      ++captureMakes;
      return meetingCapture;
    };
    p.makePlayer = [this](platform::media::UniqueFd file,
                          std::function<void(const std::string&)> onEnd)
        -> std::shared_ptr<RecordingPlaybackPort> {
      std::error_code error;
      playedFiles.push_back(
          std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(file.get()), error));
      if (playerRefuses) return nullptr;
      auto player = std::make_shared<fake::FakePlayback>(log, std::move(onEnd));
      player->setPlays(playerPlays);
      players.push_back(player);
      return player;
    };
    return p;
  }

  std::shared_ptr<ShellServices> shellServices() {
    if (shell) return shell;
    shell = std::make_shared<ShellServices>();
    shell->inserter = inserter;
    shell->pasteboard = pasteboard;
    shell->inputDevices = inputDevices;
    shell->permissions = permissions;
    shell->systemShortcuts = systemShortcuts;
    shell->focus = [this] { return focusReading; };
    shell->urls = urls;
    shell->panels = panels;
    shell->relauncher = relauncher;
    shell->launchAtLogin = launchAtLogin;
    shell->terminate = [this] { ++terminations; };
    shell->bringToFront = [this] { ++broughtToFront; };
    shell->home = folder / "home";
    shell->log = [this](const std::string& line) { logLines.push_back(line); };
    return shell;
  }

  void createModelFile() { std::ofstream(modelFile) << "model"; }

  // Runs the main queue and the pipeline until neither has anything ready.
  void pump() {
    while (global.runUntilIdle() + main.runUntilIdle() > 0) {
    }
  }

  // Starts an activation; its answer is recorded in the returned slot.
  std::shared_ptr<Answer> start(const ActivationRequest& request) {
    auto answer = std::make_shared<Answer>();
    bridge->activate(request, [answer](bool value) {
      EXPECT_TRUE(dispatch::isMainThread());
      answer->values.push_back(value);
    });
    return answer;
  }

  // Activates and waits until the engine store's delivery has been handled.
  std::shared_ptr<Answer> activate(const ActivationRequest& request) {
    auto answer = start(request);
    EXPECT_TRUE(main.runUntil([&] { return answer->answered(); }));
    pump();
    return answer;
  }

  static ActivationRequest full(std::optional<std::string> engine = std::nullopt) {
    ActivationRequest request;
    request.registerHotkeys = true;
    request.language = "en";
    request.localAsrEngine = std::move(engine);
    return request;
  }
  static ActivationRequest engineOnly(std::optional<std::string> engine) {
    ActivationRequest request;
    request.registerHotkeys = true;
    request.localAsrEngine = std::move(engine);
    return request;
  }

  // A call from the interface; the slot fills when the answer arrives on the main queue.
  std::shared_ptr<std::optional<channel::Reply>> send(const std::string& method,
                                                      channel::Value arguments = {}) {
    auto reply = std::make_shared<std::optional<channel::Reply>>();
    channel::MethodChannel(messenger->interface(), DictationBridge::channelName)
        .invokeMethod(method, std::move(arguments),
                      [reply](const channel::Reply& answer) { *reply = answer; });
    return reply;
  }
  // A call answered before the main queue runs dry.
  channel::Reply call(const std::string& method, channel::Value arguments = {}) {
    auto reply = send(method, std::move(arguments));
    main.runUntilIdle();
    EXPECT_TRUE(reply->has_value()) << method << " was not answered";
    return reply->value_or(channel::Reply::error("unanswered"));
  }
  // The value answered by a call (null for any other answer).
  channel::Value callValue(const std::string& method, channel::Value arguments = {}) {
    auto reply = call(method, std::move(arguments));
    EXPECT_TRUE(reply.isSuccess()) << method;
    return reply.isSuccess() ? reply.value() : channel::Value();
  }

  // Names of the events received so far (after pumping the main queue).
  std::vector<std::string> eventNames() {
    main.runUntilIdle();
    std::vector<std::string> names;
    for (const auto& event : events) names.push_back(event.method);
    return names;
  }

  dictation::fake::FakeRecognizer& sessionRecognizer() {
    return dynamic_cast<dictation::fake::FakeRecognizer&>(*bridge->engine().recognizer->recognizer);
  }

  // A whole dictation that recognises `text` and inserts it.
  void finishDictation(const std::string& text) {
    sessionRecognizer().setAnswer(text);
    beginDictation();
    bridge->session->end();
    pump();
  }

  // Begins a dictation on the bridge's session and delivers a second of speech.
  void beginDictation() {
    bridge->session->begin();
    captures.back()->deliver(std::vector<float>(16000, 0.1f));
    pump();
  }
};

}  // namespace quendrile::app::testing
