/*
 * Fills a menu bar with File, Edit and Help from the current wording and the callbacks handed to
 * install(). Each entry is a QAction tied to a closure, and the Edit entries look for their target
 * only when triggered, in whichever widget has the focus then. install() keeps its two callbacks
 * so that setCopy() can swap the wording and run the same build again. Before the first install(),
 * setCopy() just stores the words.
 */
#include "Quendrile/desktop/appmenu/app_menu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>

namespace quendrile::desktop {
namespace {

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty: it would match at every position and the loop would
// not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Runs an editing command on the widget with the keyboard focus, when it has one by that name.
void toFocus(const char* method) {
  QWidget* widget = QApplication::focusWidget();
  if (!widget) return;
  // The lookup needs the full signature, "undo()" for "undo". A focused widget without such a
  // method leaves the entry without effect.
  if (widget->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0)
    QMetaObject::invokeMethod(widget, method);
}

void deleteInFocus() {
  QWidget* widget = QApplication::focusWidget();
  if (!widget) return;
  // The field gets the key itself and so applies its own rules: a selection goes, otherwise the
  // character after the cursor. sendEvent() delivers at once and takes no ownership, so the events
  // can live on the stack.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

}  // namespace

QString systemTitle(const char* context, const char* source, const char* fallback) {
  const QString translated = QCoreApplication::translate(context, source);
  // translate() returns the source text when no translator knows it, so equality counts as
  // untranslated. "Cu&t" then becomes the plain "Cut", without its mnemonic mark.
  if (translated == QString::fromUtf8(source)) return QString::fromUtf8(fallback);
  return translated;
}

AppMenu::AppMenu(QMenuBar& bar, Options options) : bar_(bar), options_(std::move(options)) {
  if (options_.appName.empty()) options_.appName = "Quendrile";
}

std::string AppMenu::withAppName(std::string text, const std::string& placeholder) const {
  replaceAll(text, placeholder, options_.appName);
  return text;
}

QAction* AppMenu::add(QMenu* menu, const std::string& title, std::function<void()> action,
                      const QKeySequence& key) {
  QAction* item = menu->addAction(QString::fromStdString(title));
  if (!key.isEmpty()) item->setShortcut(key);
  // With `this` as context the connection ends when the AppMenu is destroyed, even if the entry
  // stays in the bar.
  QObject::connect(item, &QAction::triggered, this, [action = std::move(action)] {
    if (action) action();
  });
  return item;
}

QString AppMenu::aboutText() const {
  QString text = QString::fromStdString(options_.appName);
  const QString version = QCoreApplication::applicationVersion();
  if (!version.isEmpty()) text += QStringLiteral(" ") + version;
  return text;
}

QString AppMenu::aboutBoxText() const {
  // The libraries linked into the application and the helpers it ships, with the licence
  // each is used under.
  static const char* const kLicences[] = {
      "Qt 6 — LGPL-3.0",
      "whisper.cpp and ggml — MIT",
      "SQLite — public domain",
      "PulseAudio client library — LGPL-2.1",
      "WebRTC audio processing — BSD-3-Clause",
      "FFmpeg libraries — LGPL-2.1",
      "OpenSSL — Apache-2.0",
      "ICU — Unicode License",
      "nlohmann/json — MIT",
      "QCoro — MIT",
      "QtKeychain — BSD-3-Clause",
      "sherpa-onnx — Apache-2.0",
      "ONNX Runtime — MIT",
      "Pretendard typeface — SIL Open Font License 1.1",
  };
  QString text = aboutText() + QStringLiteral("\n\nBuilt with:");
  for (const char* line : kLicences) text += QStringLiteral("\n") + QString::fromUtf8(line);
  return text;
}

void AppMenu::open(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return;
  if (options_.openUrl) options_.openUrl(url);
}

void AppMenu::install(std::optional<std::function<void()>> onCheckForUpdates,
                      std::function<void()> onOpenSettings) {
  // setCopy() passes these same members in; the parameters are by-value copies, so moving them
  // back loses nothing.
  onCheckForUpdates_ = std::move(onCheckForUpdates);
  onOpenSettings_ = std::move(onOpenSettings);
  installed_ = true;
  bar_.clear();

  // Linux desktop applications keep Settings and Quit under File and About under Help.
  QMenu* file = bar_.addMenu(QString::fromStdString(copy_.fileMenu));
  file->setObjectName(QStringLiteral("menu-file"));
  add(file, copy_.settings, onOpenSettings_, QKeySequence(Qt::CTRL | Qt::Key_Comma));
  if (onCheckForUpdates_) add(file, copy_.checkUpdates, *onCheckForUpdates_);
  file->addSeparator();
  // The quit wording carries the literal name as its placeholder: "Quit Quendrile" becomes "Quit
  // Notes" for an application named Notes.
  add(
      file, withAppName(copy_.quit, "Quendrile"),
      [quit = options_.quit] {
        if (quit)
          quit();
        else
          QApplication::quit();
      },
      QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* edit = bar_.addMenu(QString::fromStdString(copy_.editMenu));
  edit->setObjectName(QStringLiteral("menu-edit"));
  add(
      edit, copy_.undo, [] { toFocus("undo"); }, QKeySequence(Qt::CTRL | Qt::Key_Z));
  add(
      edit, copy_.redo, [] { toFocus("redo"); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  edit->addSeparator();
  auto standard = [&](const char* source, const char* fallback, const char* method,
                      const QKeySequence& key) {
    // The entry outlives this call and keeps only the pointer `method`, so callers must pass
    // string literals.
    QAction* item = add(
        edit, systemTitle("QLineEdit", source, fallback).toStdString(),
        [method] { toFocus(method); }, key);
    return item;
  };
  // The source strings, ampersands included, are the keys of Qt's own QLineEdit translations; a
  // changed one would find no translation and show the fallback.
  standard("Cu&t", "Cut", "cut", QKeySequence(Qt::CTRL | Qt::Key_X));
  standard("&Copy", "Copy", "copy", QKeySequence(Qt::CTRL | Qt::Key_C));
  standard("&Paste", "Paste", "paste", QKeySequence(Qt::CTRL | Qt::Key_V));
  add(edit, systemTitle("QLineEdit", "Delete", "Delete").toStdString(), deleteInFocus);
  standard("Select All", "Select All", "selectAll", QKeySequence(Qt::CTRL | Qt::Key_A));

  // Help holds About; the help and privacy pages of the website join it when one is built in.
  QMenu* help = bar_.addMenu(QString::fromStdString(copy_.helpMenu));
  help->setObjectName(QStringLiteral("menu-help"));
  if (!options_.website.empty()) {
    // Paths are appended as they are, so the website is expected without a trailing slash.
    const QString site = QString::fromStdString(options_.website);
    add(
        help, withAppName(copy_.help, "{app}"), [this, site] { open(site + "/help/"); },
        QKeySequence(Qt::Key_F1));
    add(help, copy_.privacy, [this, site] { open(site + "/legal/privacy/"); });
    help->addSeparator();
  }
  const std::string about = withAppName(copy_.about, "{app}");
  // The box's text is put together on each trigger, so a version set after install() still
  // appears.
  add(help, about, [this, about] {
    QMessageBox::about(QApplication::activeWindow(), QString::fromStdString(about), aboutBoxText());
  });
}

void AppMenu::setCopy(const MenuStrings::Map& map) {
  copy_ = MenuStrings(map);
  if (installed_) install(onCheckForUpdates_, onOpenSettings_);
}

}  // namespace quendrile::desktop
