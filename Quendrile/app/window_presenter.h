// Decides when the main window may come forward: never while the user is dictating into
// another application. Closing the window only hides it; the application keeps running.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/log/log_sink.h"

namespace quendrile::app {

class WindowPresenter {
 public:
  // `regular`: the application shows its window; `accessory`: it lives in the tray only.
  enum class Policy { regular, accessory };

  explicit WindowPresenter(platform::LogSink log = {});
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // Whether a dictation is under way; replaced by the desktop wiring.
  std::function<bool()> isDictating = [] { return false; };

  // Makes this window the one the presenter shows; closing it hides it and turns the
  // application into a tray accessory.
  void adopt(QWidget* window);
  // Brings the window forward unless a dictation runs (logged and refused) or no window was
  // adopted; `reason` names who asked ("menu", "dock-reopen", "url-open", ...).
  bool activateForUser(const std::string& reason);

  QWidget* window() const { return window_; }
  Policy policy() const { return policy_; }

 private:
  class CloseWatch;
  platform::LogSink log_;
  QPointer<QWidget> window_;
  CloseWatch* closeObserver_ = nullptr;  // child of the window
  Policy policy_ = Policy::regular;
};

}  // namespace quendrile::app
