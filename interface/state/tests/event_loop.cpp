/*
 * Brings up the Qt application and a main queue, which a function-local static keeps to one
 * installation, then pumps events for twenty fixed rounds, without checking whether anything is
 * still pending.
 */
#include "interface/state/tests/event_loop.h"

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

namespace quendrile::ui::state::testing {

void ensureEventLoop() {
  native::testing::testApplication();
  static auto* queue = [] {
    auto* made = new dispatch::QtMainQueue();
    dispatch::setMainQueue(made);
    return made;
  }();
  (void)queue;
}

void settle() {
  ensureEventLoop();
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
}

}  // namespace quendrile::ui::state::testing
