// SIGTERM and SIGINT end the application normally (logging out sends SIGTERM): the signal is
// handed to the event loop, which quits, so the orderly shutdown runs.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace quendrile::app {

class QuitSignals {
 public:
  // Installs the handlers; `onSignal` runs on the main thread (empty: QCoreApplication::quit).
  // One instance at a time.
  explicit QuitSignals(std::function<void(int signal)> onSignal = {});
  // Restores the previous handlers.
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::function<void(int)> onSignal_;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quendrile::app
