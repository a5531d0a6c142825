#include "interface/native/tests/loopback_model_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace quendrile::native::testing {

LoopbackModelServer::LoopbackModelServer() {
  if (!server_.listen(QHostAddress::LocalHost, 0)) {
    throw std::runtime_error("the loopback model server could not listen");
  }
  connect(&server_, &QTcpServer::newConnection, this, &LoopbackModelServer::accept);
}

std::string LoopbackModelServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
}

void LoopbackModelServer::accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
      received->append(socket->readAll());
      const qsizetype end = received->indexOf("\r\n\r\n");
      if (end < 0 || received->isEmpty()) return;
      const QList<QByteArray> requestLine = received->left(received->indexOf("\r\n")).split(' ');
      received->clear();
      const std::string path = requestLine.size() > 1 ? requestLine[1].toStdString() : "";
      requests_.push_back(path);
      answer(socket, path);
    });
  }
}

void LoopbackModelServer::answer(QTcpSocket* socket, const std::string& path) {
  const auto found = routes_.find(path);
  const ModelRoute route = found != routes_.end() ? found->second : modelRoute(404, "missing");
  QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Scripted\r\n";
  if (route.declareLength) {
    head +=
        "Content-Length: " + QByteArray::number(route.declaredLength.value_or(route.body.size())) +
        "\r\n";
  }
  for (const std::string& line : route.headers) head += QByteArray::fromStdString(line) + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head);
  sendFrom(socket, route, 0);
}

void LoopbackModelServer::sendFrom(QTcpSocket* socket, const ModelRoute& route, qint64 offset) {
  qint64 limit = route.body.size();
  if (route.stallAfter) limit = std::min(limit, *route.stallAfter);
  if (route.closeAfter) limit = std::min(limit, *route.closeAfter);
  const qint64 size = std::min<qint64>(route.chunkSize, limit - offset);
  if (size > 0) {
    socket->write(route.body.constData() + offset, size);
    sent_ += size;
    offset += size;
  }
  if (offset < limit) {
    // The next chunk from the event loop, so the client sees the body in several pieces.
    QPointer<QTcpSocket> alive(socket);
    QTimer::singleShot(1, this, [this, alive, route, offset] {
      if (alive) sendFrom(alive, route, offset);
    });
    return;
  }
  if (route.stallAfter && *route.stallAfter < route.body.size()) return;
  if (route.closeAfter && *route.closeAfter < route.body.size()) {
    socket->flush();
    socket->abort();
    return;
  }
  socket->disconnectFromHost();
}

}  // namespace quendrile::native::testing
