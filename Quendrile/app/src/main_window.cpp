/*
 * Sizes, places and remembers the application's main window. A saved frame is restored when there
 * is a usable one, otherwise the window is fitted to the primary screen and centred. Once
 * autosaving is on, moves and resizes restart a short timer whose end writes the frame to the user
 * defaults, and closing writes it at once.
 */
#include "Quendrile/app/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <algorithm>

namespace quendrile::app {

QSize MainWindow::firstContentSize(std::optional<QSize> visibleSize) {
  // A 1920x1080 visible area gives 1856x1000, which is then capped by the maximum in each
  // dimension.
  const QSize wanted = visibleSize ? QSize(visibleSize->width() - 64, visibleSize->height() - 80)
                                   : screenlessContentSize;
  return {std::min(wanted.width(), maximumFirstContentSize.width()),
          std::min(wanted.height(), maximumFirstContentSize.height())};
}

MainWindow::MainWindow(platform::UserDefaults& defaults) : defaults_(defaults) {
  // Closing hides the window and leaves the object to its owner.
  setAttribute(Qt::WA_DeleteOnClose, false);
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(250);
  QObject::connect(&saveTimer_, &QTimer::timeout, this, [this] { saveFrame(); });
  // An empty frame until the interface library hosts its root widget.
  host(new QWidget);
}

void MainWindow::host(QWidget* root) {
  // setCentralWidget deletes the widget it replaces and may change the layout, so the frame is
  // taken before and put back after.
  const QRect frame = geometry();
  root->setObjectName("interfaceRoot");
  setCentralWidget(root);
  setGeometry(frame);
}

void MainWindow::applyAppearance() {
  setWindowTitle("Quendrile");
  setUnifiedTitleAndToolBarOnMac(true);
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
  setMinimumSize(minimumContentSize);
}

void MainWindow::restoreFrame() {
  if (const auto saved = defaults_.text(frameAutosaveName)) {
    const QByteArray geometry = QByteArray::fromBase64(QByteArray::fromStdString(*saved));
    if (!geometry.isEmpty() && restoreGeometry(geometry)) return;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  const std::optional<QSize> visible =
      screen ? std::optional<QSize>(screen->availableGeometry().size()) : std::nullopt;
  // The minimum wins over the screen's size, so a very small screen can't shrink the window below
  // it.
  resize(firstContentSize(visible).expandedTo(minimumContentSize));
  if (screen) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void MainWindow::autosaveFrame() { autosave_ = true; }

void MainWindow::saveFrame() {
  saveTimer_.stop();
  defaults_.setText(frameAutosaveName, saveGeometry().toBase64().toStdString());
}

void MainWindow::frameChanged() {
  // Starting a running timer resets its 250 ms, so a drag ends in one write after it rests.
  if (autosave_) saveTimer_.start();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  frameChanged();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  frameChanged();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (autosave_) saveFrame();
  QMainWindow::closeEvent(event);
}

}  // namespace quendrile::app
