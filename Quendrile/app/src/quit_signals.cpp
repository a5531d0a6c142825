/*
 * Turns SIGTERM and SIGINT into calls on the Qt event loop. The handler writes the signal number
 * to a socket pair and the notifier reads it back outside signal context. Handlers, write end and
 * saved actions are process-wide, so one instance may live at a time.
 */
#include "Quendrile/app/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <stdexcept>

namespace quendrile::app {

namespace {

// The write end the handlers use; only async-signal-safe work happens in them.
volatile sig_atomic_t writeEnd = -1;
struct sigaction previousTerm {};
struct sigaction previousInt {};

void onSignal(int number) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  if (writeEnd >= 0) [[maybe_unused]]
    auto written = ::write(writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> onSignal)
    : onSignal_(onSignal ? std::move(onSignal) : [](int) { QCoreApplication::quit(); }) {
  // Non-blocking ends keep the handler from stalling on a full socket and let the read loop stop
  // once drained.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
    throw std::runtime_error("cannot create the signal socket pair");
  }
  writeEnd = fds_[0];
  notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    unsigned char byte = 0;
    while (::read(fds_[1], &byte, 1) == 1) onSignal_(byte);
  });
  struct sigaction action {};
  action.sa_handler = quendrile::app::onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previousTerm);
  ::sigaction(SIGINT, &action, &previousInt);
}

QuitSignals::~QuitSignals() {
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  ::sigaction(SIGINT, &previousInt, nullptr);
  // The old actions are back by now; the notifier must go before its descriptor closes.
  writeEnd = -1;
  notifier_.reset();
  ::close(fds_[0]);
  ::close(fds_[1]);
}

}  // namespace quendrile::app
