// The quendrile executable: the application on the Qt event loop until it quits.
#include <signal.h>

#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "Quendrile/app/application.h"
#include "Quendrile/app/quit_signals.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Quendrile");
  QApplication::setDesktopFileName("quendrile");
  quendrile::dispatch::QtMainQueue main;
  quendrile::dispatch::ScopedMainQueue scope(main);
  quendrile::app::QuitSignals signals;

  quendrile::app::StartOptions options;
  options.arguments.assign(argv + 1, argv + argc);
  auto started = quendrile::app::Application::start(std::move(options));
  if (started.handedOver) return 0;
  if (!started.application) {
    std::cerr << "[quendrile] " << started.failure << "\n";
    return 1;
  }
  const int status = QApplication::exec();
  started.application.reset();
  return status;
}
