// A window in a process of its own for voice-bar tests: a text field over the lower part of the
// screen, where the bar appears. Writes "ready <window>" once shown, "click <x> <y>" (screen
// coordinates) for every mouse press it receives and "focus in|out" when it gains or loses focus.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

class Logger : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      const auto* press = static_cast<QMouseEvent*>(event);
      const QPoint at = press->globalPosition().toPoint();
      say(QString("click %1 %2").arg(at.x()).arg(at.y()));
    }
    if (event->type() == QEvent::FocusIn && watched->inherits("QLineEdit")) say("focus in");
    if (event->type() == QEvent::FocusOut && watched->inherits("QLineEdit")) say("focus out");
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("voice bar click target");
  window.setGeometry(0, 400, 1024, 368);
  auto* layout = new QVBoxLayout(&window);
  auto* line = new QLineEdit;
  layout->addWidget(line);
  layout->addStretch();
  Logger logger;
  app.installEventFilter(&logger);
  window.show();
  window.activateWindow();
  line->setFocus();
  QTimer::singleShot(200, [&] { say(QString("ready %1").arg(window.winId())); });
  return app.exec();
}
