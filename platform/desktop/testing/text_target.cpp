// A text field in a process of its own for desktop tests, exposed on the accessibility bus.
//   text-target line|password|paste-only|terminal|menu [--clipboard TEXT] [--screenshot PNG]
// line: an editable line; password: a password line; paste-only: a read-only line that
// appends the clipboard on Ctrl+V; terminal: the same on Ctrl+Shift+V only, with a terminal's
// window class; menu: an editable line under a menu bar with a "&File" menu. Writes "ready
// <window>" once shown, "text: <text>" after each change and "clipboard: <text>" whenever the
// clipboard changes; with a menu bar also "focus: <widget>" when the focus moves, "menu bar:
// <entry>" when the bar highlights an entry, "menu: <title>" when a menu opens and "key: <key>"
// for each key pressed into the focused widget; with --screenshot, the screen after each change.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// Logs each key pressed into the focused widget.
class KeyLog : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()) {
      say("key: " + QKeySequence(static_cast<QKeyEvent*>(event)->key()).toString());
    }
    return false;
  }
};

class PastingLine : public QLineEdit {
 public:
  explicit PastingLine(bool terminal) : terminal_(terminal) { setReadOnly(true); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const auto chord = terminal_ ? (Qt::ControlModifier | Qt::ShiftModifier)
                                 : Qt::KeyboardModifiers(Qt::ControlModifier);
    if (event->key() == Qt::Key_V && mods == chord) {
      setText(text() + QGuiApplication::clipboard()->text());
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

 private:
  bool terminal_;
};

}  // namespace

int main(int argc, char** argv) {
  const QString mode = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("line");
  if (mode == "terminal") QCoreApplication::setApplicationName("xterm");
  QApplication app(argc, argv);
  QString clipboardText;
  QString screenshot;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (QString::fromUtf8(argv[i]) == "--clipboard") clipboardText = QString::fromUtf8(argv[i + 1]);
    if (QString::fromUtf8(argv[i]) == "--screenshot") screenshot = QString::fromUtf8(argv[i + 1]);
  }

  QWidget window;
  window.setWindowTitle("text target: " + mode);
  window.resize(480, 120);
  auto* layout = new QVBoxLayout(&window);
  QLineEdit* line = (mode == "paste-only" || mode == "terminal")
                        ? new PastingLine(mode == "terminal")
                        : new QLineEdit;
  line->setAccessibleName("target");
  if (mode == "password") line->setEchoMode(QLineEdit::Password);
  layout->addWidget(line);
  KeyLog keyLog;
  if (mode == "menu") {
    app.installEventFilter(&keyLog);
    line->setObjectName("line");
    auto* bar = new QMenuBar;
    bar->setObjectName("menubar");
    QMenu* file = bar->addMenu("&File");
    file->addAction("&Open");
    QObject::connect(file, &QMenu::aboutToShow, [] { say("menu: File"); });
    QObject::connect(bar, &QMenuBar::hovered,
                     [](QAction* action) { say("menu bar: " + action->text()); });
    QObject::connect(&app, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
      say("focus: " + (now ? now->objectName() : QStringLiteral("none")));
    });
    layout->setMenuBar(bar);
  }

  QObject::connect(line, &QLineEdit::textChanged, [&](const QString& text) {
    say("text: " + text);
    if (!screenshot.isEmpty()) {
      QTimer::singleShot(100, [&] {
        // Written under another name first, so a reader never sees half a file.
        const QString partial = screenshot + ".partial.png";
        if (QGuiApplication::primaryScreen()->grabWindow(0).save(partial)) {
          QFile::remove(screenshot);
          QFile::rename(partial, screenshot);
        }
      });
    }
  });
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                   [] { say("clipboard: " + QGuiApplication::clipboard()->text()); });
  window.show();
  line->setFocus();
  // The clipboard is taken once the window is up: an application that has seen no server
  // time yet refuses to hand its clipboard over.
  QTimer::singleShot(200, [&] {
    if (!clipboardText.isEmpty()) QGuiApplication::clipboard()->setText(clipboardText);
    say(QString("ready %1").arg(window.winId()));
  });
  return app.exec();
}
