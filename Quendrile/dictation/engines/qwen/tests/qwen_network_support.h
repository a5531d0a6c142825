// For tests that download from the loopback model server: the Qt application the network
// threads need, made before anything of a fixture, and a wait that runs this thread's events.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "Quendrile/dictation/cloud/tests/loopback_servers.h"

namespace quendrile::dictation::testing {

// A base class listed before ::testing::Test, so the application exists before the
// fixture's network thread and server.
struct QtApplication {
  QtApplication() { cloud::testing::ensureCoreApplication(); }
};

// Runs this thread's events until `done` answers true or `ms` pass; answers `done`.
inline bool spin(const std::function<bool()>& done, int ms = 20'000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace quendrile::dictation::testing
