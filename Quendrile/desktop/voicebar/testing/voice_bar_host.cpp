// Shows the voice bar in a process of its own, as the application does, for desktop tests:
//   voice-bar-host [state]     (a state word of the bridge; "listening" when none)
// Writes "shown <window> <x> <y>" with the capsule's centre in screen coordinates once shown.
#include <QApplication>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "Quendrile/desktop/voicebar/voice_bar.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  quendrile::dispatch::QtMainQueue main;
  quendrile::dispatch::ScopedMainQueue scope(main);
  quendrile::desktop::VoiceBar bar;
  int ticks = 0;
  bar.level = [&ticks] { return static_cast<float>(0.3 + 0.25 * std::sin(++ticks * 0.7)); };
  const std::string state = argc > 1 ? argv[1] : "listening";
  bar.show(state, std::nullopt);
  QTimer::singleShot(600, [&] {
    QWidget* panel = bar.panel();
    if (!panel) {
      std::printf("no panel\n");
    } else {
      const QRect capsule(panel->mapToGlobal(bar.surface()->geometry().topLeft() +
                                             bar.surface()->plate()->geometry().topLeft()),
                          bar.surface()->plate()->size());
      std::printf("shown %llu %d %d\n", static_cast<unsigned long long>(panel->winId()),
                  capsule.center().x(), capsule.center().y());
    }
    std::fflush(stdout);
  });
  return app.exec();
}
