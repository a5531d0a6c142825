#include "Quendrile/app/file_manager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace quendrile::app {

void showInFileManager(const std::filesystem::path& file, std::function<void()> otherwise,
                       const QDBusConnection& bus, int timeoutMs) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(
      QUrl::FullyEncoded);
  call << QStringList{uri} << QString();
  if (!bus.isConnected()) {
    if (otherwise) otherwise();
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [otherwise = std::move(otherwise)](QDBusPendingCallWatcher* done) {
                     if (done->isError() && otherwise) otherwise();
                     done->deleteLater();
                   });
}

}  // namespace quendrile::app
