#include "Quendrile/app/window_presenter.h"

#include <QApplication>
#include <QEvent>

namespace quendrile::app {

// Sees the adopted window's close request on the main thread; the window then hides itself
// (it is never deleted on close).
class WindowPresenter::CloseWatch final : public QObject {
 public:
  CloseWatch(QWidget* window, std::function<void()> onClose)
      : QObject(window), onClose_(std::move(onClose)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Close) onClose_();
    return false;
  }

 private:
  std::function<void()> onClose_;
};

WindowPresenter::WindowPresenter(platform::LogSink log)
    : log_(log ? std::move(log) : platform::standardErrorLog()) {}

WindowPresenter::~WindowPresenter() {
  if (closeObserver_ && window_) delete closeObserver_;
}

void WindowPresenter::adopt(QWidget* window) {
  if (closeObserver_ && window_) delete closeObserver_;
  closeObserver_ = nullptr;
  window_ = window;
  if (!window) return;
  // Closing never destroys the window: it stays in memory to come back.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  qApp->setQuitOnLastWindowClosed(false);
  closeObserver_ = new CloseWatch(window, [this] { policy_ = Policy::accessory; });
}

bool WindowPresenter::activateForUser(const std::string& reason) {
  if (isDictating && isDictating()) {
    log_("[quendrile] refused activation while dictating: " + reason);
    return false;
  }
  if (!window_) return false;
  policy_ = Policy::regular;
  if (window_->isMinimized()) window_->showNormal();
  window_->show();
  window_->raise();
  window_->activateWindow();
  return true;
}

}  // namespace quendrile::app
