// The application object of the shell: it owns the dictation bridge from start-up to
// termination, the status item, the voice bar and the fix-a-word panel, joins them to the
// bridge (`attach`), and answers the application's reopen, URL and termination events.
#pragma once

#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/app/window_presenter.h"
#include "Quendrile/desktop/appmenu/app_menu.h"
#include "Quendrile/desktop/correction/correction_panel.h"
#include "Quendrile/desktop/signin/apple_sign_in.h"
#include "Quendrile/desktop/status/status_item.h"
#include "Quendrile/desktop/voicebar/voice_bar.h"

namespace quendrile::app {

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
 public:
  // The URL scheme of the product; compared without regard to case.
  static constexpr const char* urlScheme = "quendrile";

  struct Parts {
    WindowPresenter* presenter = nullptr;       // required
    desktop::StatusIcon* statusIcon = nullptr;  // required
    desktop::Announcer* announcer = nullptr;    // required
    // Asked for the focused window before the fix-a-word panel shows; optional.
    platform::WindowFocus* windowFocus = nullptr;
    // Ends the application normally; empty: QCoreApplication::quit.
    std::function<void()> quit;
  };

  // Creates the voice bar and the correction panel. Throws std::invalid_argument when a
  // required part is missing.
  static std::shared_ptr<AppDelegate> make(Parts parts);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Joins the desktop parts to the bridge, both ways; called once, on the main thread.
  void attach(std::shared_ptr<DictationBridge> bridge);

  // The application was started again while running (the "Dock icon"): with no visible
  // window the main window comes forward. Always true.
  bool shouldHandleReopen(bool hasVisibleWindows);
  // URLs handed to the application: the first of the product's scheme brings the window
  // forward, and when it names "settings" the interface is asked to show Settings; other
  // places are not read.
  void open(const std::vector<QUrl>& urls);
  // The application is ending: the bridge shuts down, in order, and is released.
  void willTerminate();

  // Fields.
  std::shared_ptr<DictationBridge> dictation;
  std::unique_ptr<desktop::AppleSignIn> appleSignIn;
  std::unique_ptr<desktop::StatusItem> statusItem;
  std::unique_ptr<desktop::VoiceBar> voiceBar;
  std::unique_ptr<desktop::CorrectionPanel> correctionPanel;
  // The installed application menu, whose texts follow the interface's pushes; optional.
  desktop::AppMenu* appMenu = nullptr;

  WindowPresenter& presenter() const { return *parts_.presenter; }

 private:
  explicit AppDelegate(Parts parts);
  void fixWord(const std::shared_ptr<DictationBridge>& bridge);

  Parts parts_;
};

}  // namespace quendrile::app
