// A dictation bridge over fake ports and a fake interface end, with the main queue and the
// pipeline's global queue pumped by the test on one fake clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/app/fake/bridge_fakes.h"
#include "Quendrile/dictation/session/fake/session_fakes.h"
#include "Quendrile/dictation/values/app_context.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/services/fake/fake_services.h"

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
  std::vector<std::shared_ptr<dictation::fake::FakeCapture>> captures;  // one per session
  std::vector<std::string> frontApps;  // answered in turn; the last one repeats
  std::size_t frontAppCalls = 0;

  std::vector<channel::MethodCall> events;  // what the interface received, in order
  std::vector<std::string> modelPathLanguages;
  std::filesystem::path folder;
  std::filesystem::path modelFile;
  std::shared_ptr<DictationBridge> bridge;

  void SetUp() override {
    dictation::FrontApp::setNameProvider([](const std::string& id) { return "Name of " + id; });
    folder = std::filesystem::temp_directory_path() /
             ("quendrile-bridge-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    modelFile = folder / "ggml-model.bin";
    frontApps = {"com.example.editor"};
    channel::MethodChannel(messenger->interface(), DictationBridge::channelName)
        .setMethodCallHandler([this](const channel::MethodCall& call, channel::Result result) {
          events.push_back(call);
          result(channel::Reply::success());
        });
    bridge = DictationBridge::make(messenger->shell(), ports());
  }

  void TearDown() override {
    bridge.reset();
    main.runUntilIdle();
    dictation::FrontApp::setNameProvider({});
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  BridgePorts ports() {
    BridgePorts p;
    p.engines = engines;
    p.makeSession = [this](std::shared_ptr<dictation::Recognizer> recognizer) {
      auto capture = std::make_shared<dictation::fake::FakeCapture>();
      captures.push_back(capture);
      auto made = dictation::DictationSession::make(capture, std::move(recognizer), cleaner,
                                                    {secureField, permissions, inserter});
      made->setFrontApp([this] {
        const auto& app = frontApps[std::min(frontAppCalls, frontApps.size() - 1)];
        ++frontAppCalls;
        return app;
      });
      return made;
    };
    p.transcriber = transcriber;
    p.diarizer = diarizer;
    p.qwenModels = qwen;
    p.shortcuts = shortcuts;
    p.cues = cues;
    p.activation = appActivation;
    p.modelPath = [this](const std::string& language) {
      modelPathLanguages.push_back(language);
      return modelFile;
    };
    return p;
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

  // Names of the events received so far (after pumping the main queue).
  std::vector<std::string> eventNames() {
    main.runUntilIdle();
    std::vector<std::string> names;
    for (const auto& event : events) names.push_back(event.method);
    return names;
  }

  dictation::fake::FakeRecognizer& sessionRecognizer() {
    return dynamic_cast<dictation::fake::FakeRecognizer&>(*bridge->recognizer->recognizer);
  }

  // Begins a dictation on the bridge's session and delivers a second of speech.
  void beginDictation() {
    bridge->session->begin();
    captures.back()->deliver(std::vector<float>(16000, 0.1f));
    pump();
  }
};

}  // namespace quendrile::app::testing
