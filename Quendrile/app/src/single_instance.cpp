#include "Quendrile/app/single_instance.h"

#include <unistd.h>

#include <QLocalSocket>

namespace quendrile::app {

namespace {

// One request per connection: "open <url>\n" or "reopen\n".
constexpr std::string_view openPrefix = "open ";
constexpr std::string_view reopenLine = "reopen";
constexpr qint64 maximumRequestBytes = 64 * 1024;

}  // namespace

QString SingleInstance::defaultName() {
  return QStringLiteral("quendrile-%1").arg(static_cast<qulonglong>(::getuid()));
}

bool SingleInstance::forward(const QString& name, const Request& request, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  std::string line = request ? std::string(openPrefix) + *request : std::string(reopenLine);
  line += '\n';
  socket.write(line.data(), static_cast<qint64>(line.size()));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // The running copy answers once it has taken the request.
  if (!socket.waitForReadyRead(timeoutMs)) return false;
  return socket.readAll().startsWith("ok");
}

SingleInstance::SingleInstance(const QString& name, std::function<void(const Request&)> onRequest)
    : onRequest_(std::move(onRequest)) {
  // Listening would replace the socket of a live copy (Qt moves a new socket into place), so
  // a copy that answers keeps it. A socket file nobody answers on is what a copy that died
  // leaves behind: it is removed.
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(500)) {
    probe.abort();
    why_ = "another copy is running";
    return;
  }
  QLocalServer::removeServer(name);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name)) {
    why_ = server_.errorString();
    return;
  }
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { accept(); });
}

SingleInstance::~SingleInstance() { server_.close(); }

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maximumRequestBytes) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(maximumRequestBytes).trimmed();
      const std::string text = line.toStdString();
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      if (text.rfind(openPrefix, 0) == 0) {
        onRequest_(text.substr(openPrefix.size()));
      } else if (text == reopenLine) {
        onRequest_(std::nullopt);
      }
    });
  }
}

SingleInstance::Request SingleInstance::requestOf(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (argument.rfind("-", 0) != 0) return argument;
  }
  return std::nullopt;
}

}  // namespace quendrile::app
