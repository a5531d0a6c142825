/*
 * Listens on a loopback port, gathers each connection's bytes until a whole request is there,
 * records it and replies from the registered scripts. A request passes from accept to answer,
 * which picks a script through routeFor and leaves the body to sendFrom. Recording comes before
 * answering, because a responder is handed the last recorded request. Everything runs from the
 * event loop of the server's thread, so a test has to keep turning that loop to be served.
 */
#include "interface/native/tests/loopback_model_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace quendrile::native::testing {

LoopbackModelServer::LoopbackModelServer() {
  // Port 0 lets the system pick a free port, which url() reads back, so parallel test runs do not
  // collide.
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
    // One buffer per connection, kept alive by the readyRead handler, since a request may arrive
    // over several signals.
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
      received->append(socket->readAll());
      const qsizetype end = received->indexOf("\r\n\r\n");
      if (end < 0 || received->isEmpty()) return;
      const QList<QByteArray> lines = received->left(end).split('\n');
      ReceivedRequest request;
      const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
      request.method = requestLine.front().toStdString();
      request.target = requestLine.size() > 1 ? requestLine[1].toStdString() : "";
      qint64 length = 0;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        const std::string name = lines[i].left(colon).trimmed().toLower().toStdString();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        // Without this header the length stays 0 and the request is complete at the blank line.
        if (name == "content-length") length = value.toLongLong();
        request.headers[name] = value.toStdString();
      }
      // The whole body first: it may come in later segments.
      if (received->size() - (end + 4) < length) return;
      request.body = received->mid(end + 4, length);
      received->clear();
      const std::string path = request.target;
      requests_.push_back(path);
      received_.push_back(std::move(request));
      answer(socket, path);
    });
  }
}

ModelRoute LoopbackModelServer::routeFor(const std::string& target) {
  // "/a?x=1" is looked up as sent and then as "/a"; without a query both candidates are the same.
  for (const std::string& path : {target, target.substr(0, target.find('?'))}) {
    if (const auto found = routes_.find(path); found != routes_.end()) return found->second;
    if (const auto found = responders_.find(path); found != responders_.end()) {
      return found->second(received_.back());
    }
    if (const auto found = sequences_.find(path); found != sequences_.end()) {
      // An empty sequence ends in the 404 below and keeps size() - 1 from wrapping around.
      if (found->second.empty()) break;
      // With two answers, turns 0, 1, 2 give indexes 0, 1, 1.
      const std::size_t turn = taken_[path]++;
      return found->second[std::min(turn, found->second.size() - 1)];
    }
  }
  return modelRoute(404, "missing");
}

void LoopbackModelServer::answer(QTcpSocket* socket, const std::string& path) {
  const ModelRoute route = routeFor(path);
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
    // The route is captured by value because the reference points to a local of answer(), gone by
    // the time the timer fires. The QPointer turns null if the socket is deleted meanwhile.
    QTimer::singleShot(1, this, [this, alive, route, offset] {
      if (alive) sendFrom(alive, route, offset);
    });
    return;
  }
  // A stall is tested first, so it wins over an early close. A limit at or past the body's end
  // counts as neither, and the connection closes normally.
  if (route.stallAfter && *route.stallAfter < route.body.size()) return;
  if (route.closeAfter && *route.closeAfter < route.body.size()) {
    // abort() discards unsent data, so what was written is pushed out first.
    socket->flush();
    socket->abort();
    return;
  }
  socket->disconnectFromHost();
}

}  // namespace quendrile::native::testing
