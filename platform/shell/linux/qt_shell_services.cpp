/*
 * Opens addresses through the desktop and asks for JSON files in dialogs that do not block. Each
 * panel method configures its own dialog and hands it to `present`, which shows it and returns.
 * The answer comes later from the event loop, through the dialog's `finished` signal.
 */
#include "platform/shell/linux/qt_shell_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>
#include <QWidget>

namespace quendrile::platform {

namespace {

// Brings the application forward and shows the dialog; `done` gets the chosen file or nothing.
void present(QFileDialog* dialog, FilePanels::Done done) {
  dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
  // The dialogs have no parent and no owner keeps a pointer to them, so closing must delete them.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int code) {
    const QStringList files = dialog->selectedFiles();
    if (code == QDialog::Accepted && !files.isEmpty()) {
      done(std::filesystem::path(files.front().toStdString()));
    } else {
      done(std::nullopt);
    }
  });
  if (auto* window = QApplication::activeWindow()) window->activateWindow();
  dialog->open();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace

bool QtUrlOpener::open(const std::string& address) {
  // Strict parsing turns a malformed address into an invalid URL, which openUrl refuses with
  // false.
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

void QtFilePanels::chooseSaveLocation(const std::string& name, Done done) {
  auto* dialog = new QFileDialog(nullptr, QString(), QDir::homePath());
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // A name typed without a suffix gets one: "backup" comes back as "backup.json".
  dialog->setDefaultSuffix(QStringLiteral("json"));
  dialog->selectFile(QString::fromStdString(name));
  present(dialog, std::move(done));
}

void QtFilePanels::chooseFileToOpen(Done done) {
  auto* dialog = new QFileDialog(nullptr, QString(), QDir::homePath());
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  present(dialog, std::move(done));
}

}  // namespace quendrile::platform
