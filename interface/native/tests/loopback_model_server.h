// A scripted HTTP server on 127.0.0.1 for the download and cloud-client tests, on the test's own
// thread: each path answers from a script (status, headers, a body sent in chunks, a stall or
// an early close), or from a sequence of scripts taken in turn, and every request is recorded
// with its method, headers and body.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <functional>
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

// One request as the server read it.
struct ReceivedRequest {
  std::string method;
  std::string target;                          // path and query, as sent
  std::map<std::string, std::string> headers;  // names in lower case
  QByteArray body;

  // The header's value, empty when it was not sent.
  std::string header(const std::string& lowerName) const {
    const auto found = headers.find(lowerName);
    return found != headers.end() ? found->second : std::string();
  }
};

class LoopbackModelServer : public QObject {
 public:
  LoopbackModelServer();

  // http://127.0.0.1:<port><path>
  std::string url(const std::string& path) const;
  // The answer to every request for `path` (the target as sent, query included; a target
  // with a query that has no route of its own falls back to its path's).
  void route(const std::string& path, ModelRoute route) {
    sequences_.erase(path);
    responders_.erase(path);
    routes_[path] = std::move(route);
  }
  // Answers in turn, one per request; the last one answers every request after it.
  void sequence(const std::string& path, std::vector<ModelRoute> answers) {
    routes_.erase(path);
    responders_.erase(path);
    taken_.erase(path);
    sequences_[path] = std::move(answers);
  }
  // Answers each request for `path` with what `answer` makes of it.
  void respond(const std::string& path, std::function<ModelRoute(const ReceivedRequest&)> answer) {
    routes_.erase(path);
    sequences_.erase(path);
    responders_[path] = std::move(answer);
  }
  // Paths requested, in order.
  const std::vector<std::string>& requests() const { return requests_; }
  // Every request in full, in order.
  const std::vector<ReceivedRequest>& received() const { return received_; }
  // Bytes of the body sent so far on all connections.
  qint64 bodyBytesSent() const { return sent_; }

 private:
  void accept();
  void answer(QTcpSocket* socket, const std::string& path);
  ModelRoute routeFor(const std::string& path);
  void sendFrom(QTcpSocket* socket, const ModelRoute& route, qint64 offset);

  QTcpServer server_;
  std::map<std::string, ModelRoute> routes_;
  std::map<std::string, std::vector<ModelRoute>> sequences_;
  std::map<std::string, std::function<ModelRoute(const ReceivedRequest&)>> responders_;
  std::map<std::string, std::size_t> taken_;
  std::vector<std::string> requests_;
  std::vector<ReceivedRequest> received_;
  qint64 sent_ = 0;
};

}  // namespace quendrile::native::testing
