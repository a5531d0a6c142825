// The quendrile executable: the application on the Qt event loop until it quits.
#include <signal.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Quendrile/app/application.h"
#include "Quendrile/app/quit_signals.h"
#include "Quendrile/app/toolkit_translations.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether the toolkit has a display to open: an X or Wayland session, or a platform named
// explicitly (QT_QPA_PLATFORM or -platform, e.g. offscreen). Without one, Qt aborts with advice
// to reinstall, which says nothing about the real cause.
bool hasGraphicalSession(int argc, char** argv) {
  if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (!hasGraphicalSession(argc, argv)) {
    std::cerr << "Quendrile needs a graphical desktop session, but no display was found "
                 "(neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Start it from your desktop, or from a terminal inside your desktop session.\n";
    return 1;
  }
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Quendrile");
  QApplication::setApplicationVersion(QUENDRILE_VERSION);
  QApplication::setDesktopFileName("quendrile");
  quendrile::app::installToolkitTranslations(qt, QLocale::system());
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
  // Replies still queued reach the code awaiting them, which sees its owner gone and ends;
  // dropped with the queue, they would leave that code suspended for good.
  main.settle(std::chrono::seconds(2));
  started.application.reset();
  return status;
}
