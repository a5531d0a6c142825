/*
 * Provides the application object, the bounded wait and the failure texts behind the test helpers.
 * spinUntil turns the event loop on the calling thread, which lets pending coroutines go on.
 */
#include "interface/native/tests/task_runner.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace quendrile::native::testing {

// The arguments are static because QCoreApplication keeps references to them for as long as it
// lives.
QCoreApplication& testApplication() {
  static int argc = 1;
  static char name[] = "interface_native_store_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* application = QCoreApplication::instance() != nullptr
                                             ? QCoreApplication::instance()
                                             : new QCoreApplication(argc, argv);
  return *application;
}

bool spinUntil(const std::function<bool()>& done, int milliseconds) {
  testApplication();
  QElapsedTimer timer;
  timer.start();
  QTimer tick;  // wakes the wait below even when nothing else arrives
  tick.start(10);
  // The condition is checked before the deadline, so one that already holds returns true without
  // turning the loop.
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    // Blocks until an event arrives; the 10 ms tick makes sure the deadline is looked at again.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

namespace {

// The application object exists before the first test, as it does in the application.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { testApplication(); }
};
[[maybe_unused]] const ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

std::string describeFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return std::string(typeid(failure).name()) + ": " + failure.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace quendrile::native::testing
