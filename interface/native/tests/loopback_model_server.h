// A model server on 127.0.0.1 for the download tests, on the test's own thread: each path
// answers from a script (status, headers, a body sent in chunks, a stall or an early close),
// and every request is recorded.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::native::testing {

struct ModelRoute {
  int status = 200;
  QByteArray body;
  // Sends "Content-Length" (the body's length unless `declaredLength` says otherwise); without
  // it the body ends when the connection closes.
  bool declareLength = true;
  std::optional<qint64> declaredLength;
  std::vector<std::string> headers;  // extra header lines without the line end
  int chunkSize = 64 * 1024;
  // Stops sending after this many body bytes and keeps the connection open.
  std::optional<qint64> stallAfter;
  // Drops the connection after this many body bytes.
  std::optional<qint64> closeAfter;
};

// A route answering `status` with `body` and its declared length.
inline ModelRoute modelRoute(int status, QByteArray body) {
  ModelRoute route;
  route.status = status;
  route.body = std::move(body);
  return route;
}

class LoopbackModelServer : public QObject {
 public:
  LoopbackModelServer();

  // http://127.0.0.1:<port><path>
  std::string url(const std::string& path) const;
  void route(const std::string& path, ModelRoute route) { routes_[path] = std::move(route); }
  // Paths requested, in order.
  const std::vector<std::string>& requests() const { return requests_; }
  // Bytes of the body sent so far on all connections.
  qint64 bodyBytesSent() const { return sent_; }

 private:
  void accept();
  void answer(QTcpSocket* socket, const std::string& path);
  void sendFrom(QTcpSocket* socket, const ModelRoute& route, qint64 offset);

  QTcpServer server_;
  std::map<std::string, ModelRoute> routes_;
  std::vector<std::string> requests_;
  qint64 sent_ = 0;
};

}  // namespace quendrile::native::testing
