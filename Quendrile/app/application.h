// The running application: start-up in its fixed order (main window, bridge, sign-in channel,
// menu, model probe, desktop wiring, presenter), the real desktop services it is built over,
// the single-instance socket, and the orderly shutdown. The executable's main and the desktop
// tests start it the same way.
#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quendrile/app/app_delegate.h"
#include "Quendrile/app/interface_host.h"
#include "Quendrile/app/local_engine.h"
#include "Quendrile/app/main_window.h"
#include "Quendrile/app/window_presenter.h"
#include "platform/channel/messenger.h"
#include "platform/log/log_sink.h"
#include "platform/login_item/login_item_service.h"

namespace quendrile::app {

struct StartOptions {
  // The process arguments after the program name: an optional URL, "--after-pid=<pid>".
  std::vector<std::string> arguments;
  // The X display of the desktop backends; empty: $DISPLAY.
  std::string display;
  // The PulseAudio server for the microphone and the cues; empty: the user's own.
  std::string soundServer;
  // The single-instance socket; empty: this user's default name. The instance lock lives
  // beside a named socket, else beside the database.
  QString instanceName;
  // Where the window frame and the launch-at-login path are remembered; empty: the
  // application's own settings file.
  std::shared_ptr<platform::UserDefaults> defaults;
  // The main window's content; empty: the interface library when it is installed, else an
  // empty frame.
  RootWidgetFactory rootWidget;
  // The status item's place on the desktop; empty: the system tray.
  std::function<std::unique_ptr<desktop::StatusIcon>()> statusIcon;
  // Shows the main window at the end of start-up.
  bool showWindow = true;
  // How long to wait for the copy named by --after-pid to end.
  std::chrono::milliseconds handOverLimit{15000};
  platform::LogSink log;  // empty: standard error
  // The Qwen helper the engines run; empty: the installed one when this build can run it.
  std::optional<QwenHelperSetup> qwenHelper;
  // The diarization helper and its models folder; empty: the installed ones.
  std::filesystem::path diarizationHelper;
  std::filesystem::path diarizationModels;
  // The deadline and decoder-step bound of every speech recognition; empty: the recogniser's.
  std::optional<dictation::RecognitionLimits> recognitionLimits;
};

class Application {
 public:
  struct Started {
    std::unique_ptr<Application> application;  // running, when the start took over
    bool handedOver = false;                   // another copy took the request: exit 0
    std::string failure;                       // neither: why not
  };

  // On the main thread, after the QApplication and the main queue exist.
  static Started start(StartOptions options);
  // Shuts down if that has not happened yet.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Once: the bridge shuts down in order and is released (as at termination).
  void shutdown();
  // A request of a later start: open the URL, or come forward.
  void handleRequest(const std::optional<std::string>& url);

  channel::Messenger& messenger() { return *messenger_; }
  AppDelegate& delegate() { return *delegate_; }
  MainWindow& window() { return *window_; }
  WindowPresenter& presenter() { return *presenter_; }
  desktop::AppMenu& appMenu() { return *appMenu_; }

 private:
  struct Services;
  explicit Application(StartOptions options);
  void startUp();

  StartOptions options_;
  std::shared_ptr<channel::Messenger> messenger_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<WindowPresenter> presenter_;
  std::unique_ptr<desktop::StatusIcon> statusIcon_;
  std::unique_ptr<desktop::Announcer> announcer_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<desktop::AppMenu> appMenu_;
  std::shared_ptr<AppDelegate> delegate_;
  std::unique_ptr<class SingleInstance> instance_;
  std::unique_ptr<class InstanceLock> instanceLock_;
  bool shutDown_ = false;
};

}  // namespace quendrile::app
