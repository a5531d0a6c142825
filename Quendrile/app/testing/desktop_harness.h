// The application on a test desktop of its own, for the end-to-end test and the release-to-
// insert benchmark: Xvfb, a session bus with the accessibility bus, a private PulseAudio
// daemon, a temporary home with the scripted Whisper model where the catalog looks (and, when
// asked, a test Qwen model with the scripted Qwen helper), and the
// application started in this process as the executable starts it, driven over its channel.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quendrile/app/application.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/channel/value.h"
#include "platform/testing/child_process.h"

namespace quendrile::platform::testing {
class AccessibilityBus;
class XvfbDisplay;
class XTestKeyboard;
}  // namespace quendrile::platform::testing

namespace quendrile::dispatch {
class QtMainQueue;
}

namespace quendrile::app::testing {

// Runs this thread's event loop until `done` or the limit; answers `done()`.
bool spinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));
void spinFor(std::chrono::milliseconds time);

// A window of the text-target program in a process of its own, holding the input focus.
struct TargetWindow {
  std::unique_ptr<platform::testing::ChildProcess> process;
  std::filesystem::path log;

  bool saw(const std::string& line) const;
  // The last line that starts with `prefix`, without it; empty when there is none.
  std::string last(const std::string& prefix) const;
  std::string logText() const;
};

class DesktopHarness {
 public:
  // The words the scripted model hears, and what the clean-up makes of them.
  static constexpr const char* heardText = "the the quick brown fox";
  static constexpr const char* cleanText = "the quick brown fox";
  static constexpr const char* hotkey = "RightAlt";

  // Starts the display, the buses and the sound server under `folder`, and points this
  // process at them (DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME, XDG_CONFIG_HOME, the xcb
  // platform); then the QApplication and the main queue. ready() false with why() otherwise.
  // `sound` shapes the sound server (a separate default output, for one).
  DesktopHarness(const std::filesystem::path& folder, std::string textTargetProgram,
                 platform::testing::PrivatePulseDaemonOptions sound = {});
  ~DesktopHarness();
  DesktopHarness(const DesktopHarness&) = delete;
  DesktopHarness& operator=(const DesktopHarness&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }

  // Places the model, starts the application with an empty main window (the test stands in
  // for the interface) and activates it with the hotkey, English and push-to-talk on the test
  // microphone. Answers the failure, if any.
  std::optional<std::string> startApplication();
  // From now on startApplication places no model and does not require the activation to
  // succeed: the application starts as on a machine that has not fetched its model yet.
  void startWithoutModel() { withoutModel_ = true; }
  // The scripted Whisper model copied to where the catalog looks, as a user copies it there.
  void placeModel();
  // From now on placeModel places `model` (a model file) in place of the one that hears
  // heardText.
  void useWhisperModel(std::filesystem::path model) { whisperModel_ = std::move(model); }
  // From now on startApplication gives the application these bounds of speech recognition.
  void useRecognitionLimits(dictation::RecognitionLimits limits) { limits_ = limits; }
  // From now on startApplication also places a test Qwen model whose scripted runner answers
  // heardText, gives the engines `scriptedHelper` as the Qwen helper and activates "qwen".
  void useScriptedQwen(std::string scriptedHelper) { scriptedQwen_ = std::move(scriptedHelper); }
  // From now on startApplication gives the application this diarization helper and models
  // folder.
  void useDiarization(std::filesystem::path helper, std::filesystem::path models) {
    diarization_ = {std::move(helper), std::move(models)};
  }
  // useDiarization with the stand-in helper `helper` and, in `folder`, models of the sizes the
  // application checks, which the stand-in answers as valid.
  void useStandInDiarization(std::filesystem::path helper, const std::filesystem::path& folder);
  // The home folder of the application.
  const std::filesystem::path& home() const { return home_; }
  // The `recording` events the interface end received, in order.
  const std::vector<channel::Value>& recordingEvents() const { return recordings_; }
  // The tooltip of the status item; empty before it is set.
  QString trayToolTip() const;
  // Places the model and starts the application with the interface library at `library` in
  // its main window; the interface then boots, loads and activates dictation itself.
  std::optional<std::string> startApplicationWithInterface(const std::filesystem::path& library);
  Application& application() { return *application_; }
  bool started() const { return application_ != nullptr; }
  // A call over the dictation channel as answered; nothing when not answered in time.
  std::optional<channel::Reply> reply(const std::string& method, channel::Value arguments = {},
                                      std::chrono::milliseconds limit = std::chrono::seconds(120));
  // A call over the dictation channel; nothing when it failed or was not answered in time.
  std::optional<channel::Value> call(const std::string& method, channel::Value arguments = {},
                                     std::chrono::milliseconds limit = std::chrono::seconds(120));

  // Starts the target in `mode` ("paste-only", "password", ...) and gives it the focus; with
  // `accessible` false it joins no accessibility bus, so its text cannot be read.
  std::optional<TargetWindow> launch(const std::string& mode, std::vector<std::string> args = {},
                                     bool accessible = true);

  // The names of every event the interface end received, in order (not recorded while the
  // interface library answers them).
  const std::vector<std::string>& events() const { return events_; }
  // When each `state` event arrived, beside states().
  const std::vector<std::chrono::steady_clock::time_point>& stateTimes() const {
    return stateTimes_;
  }
  // The `state` events the interface end received, in order.
  const std::vector<channel::Value>& states() const { return states_; }
  void clearStates() {
    states_.clear();
    events_.clear();
    stateTimes_.clear();
  }
  std::vector<std::string> stateWords() const;
  bool sawState(const std::string& word) const;
  const channel::Value* lastState(const std::string& word) const;
  const std::vector<std::string>& shellLog() const { return shellLog_; }

  platform::testing::XTestKeyboard& keyboard() { return *keyboard_; }
  platform::testing::PrivatePulseDaemon& pulse() { return *pulse_; }
  const std::string& displayName() const;
  QString instanceName() const;

 private:
  std::string textTarget_;
  std::unique_ptr<platform::testing::XvfbDisplay> xvfb_;
  std::unique_ptr<platform::testing::AccessibilityBus> bus_;
  std::unique_ptr<platform::testing::PrivatePulseDaemon> pulse_;
  std::unique_ptr<platform::testing::XTestKeyboard> keyboard_;
  std::unique_ptr<dispatch::QtMainQueue> main_;
  std::unique_ptr<Application> application_;
  std::vector<channel::Value> states_;
  std::vector<std::string> events_;
  std::vector<std::chrono::steady_clock::time_point> stateTimes_;
  std::vector<std::string> shellLog_;
  std::vector<channel::Value> recordings_;
  std::optional<std::pair<std::filesystem::path, std::filesystem::path>> diarization_;
  std::shared_ptr<QString> toolTip_ = std::make_shared<QString>();
  void placeQwenModel(StartOptions& options);
  bool withoutModel_ = false;
  std::optional<std::filesystem::path> whisperModel_;
  std::optional<dictation::RecognitionLimits> limits_;
  std::optional<std::string> scriptedQwen_;
  StartOptions startOptions();
  std::filesystem::path home_;
  int launched_ = 0;
  std::string why_;
};

}  // namespace quendrile::app::testing
