/*
 * Gives the test program one Qt application and main queue, made on first use, and turns the event
 * loop by hand.
 */
#include "interface/src/core/tests/event_loop.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

namespace quendrile::core::testing {

void ensureEventLoop() {
  // The statics live as long as the program because QCoreApplication keeps referring to argc and
  // argv.
  static int argc = 1;
  static char name[] = "interface_core_tests";
  static char* argv[] = {name, nullptr};
  static auto* application = new QCoreApplication(argc, argv);
  static auto* queue = [] {
    auto* made = new dispatch::QtMainQueue();
    dispatch::setMainQueue(made);
    return made;
  }();
  (void)application;
  (void)queue;
}

bool spinUntil(const std::function<bool()>& done, int milliseconds) {
  ensureEventLoop();
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void settle() {
  ensureEventLoop();
  // Several rounds are needed because an event handled in one may post another for the next.
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
}

}  // namespace quendrile::core::testing
