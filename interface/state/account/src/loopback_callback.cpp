#include "interface/state/account/loopback_callback.h"

#include <qcoro/qcorofuture.h>

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

namespace quendrile::account {

namespace {

const QByteArray kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Quendrile</title></head>"
    "<body style=\"font-family: system-ui, sans-serif; display: flex; align-items: center; "
    "justify-content: center; height: 100vh; margin: 0\"><p>Done \xE2\x80\x94 you can close "
    "this window and return to Quendrile.</p></body></html>";

QByteArray response(const char* status, const QByteArray& type, const QByteArray& body) {
  QByteArray head = QByteArray("HTTP/1.1 ") + status + "\r\n";
  if (!type.isEmpty()) head += "Content-Type: " + type + "\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
  return head + body;
}

}  // namespace

LoopbackCallback::LoopbackCallback(std::chrono::milliseconds wait) {
  promise_.start();
  future_ = promise_.future();
  if (!server_.listen(QHostAddress::LocalHost, 0)) return;
  connect(&server_, &QTcpServer::newConnection, this, &LoopbackCallback::accept);
  limit_.setSingleShot(true);
  connect(&limit_, &QTimer::timeout, this, [this] { complete(std::nullopt); });
  limit_.start(wait);
}

LoopbackCallback::~LoopbackCallback() {
  close();
  complete(std::nullopt);
}

std::string LoopbackCallback::redirectAddress() const {
  return "http://localhost:" + std::to_string(port()) + "/callback";
}

QCoro::Task<std::optional<std::string>> LoopbackCallback::code() {
  QFuture<std::optional<std::string>> future = future_;
  std::optional<std::string> code = co_await future;
  co_return code;
}

void LoopbackCallback::close() {
  limit_.stop();
  server_.close();
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

void LoopbackCallback::complete(std::optional<std::string> code) {
  if (completed_) return;
  completed_ = true;
  limit_.stop();
  promise_.addResult(std::move(code));
  promise_.finish();
}

void LoopbackCallback::accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
      head->append(socket->read(headLimit + 4 - head->size()));
      const qsizetype end = head->indexOf("\r\n\r\n");
      if (end < 0) {
        if (head->size() > headLimit) {
          socket->write(response("431 Request Header Fields Too Large", {}, {}));
          socket->disconnectFromHost();
        }
        return;
      }
      const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
      const QByteArray target = requestLine.size() > 1 ? requestLine[1] : QByteArray("/");
      head->clear();
      socket->disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
      const QUrl url(QStringLiteral("http://localhost") + QString::fromLatin1(target));
      if (url.path() != QLatin1String("/callback")) {
        socket->write(response("404 Not Found", {}, {}));
        socket->disconnectFromHost();
        return;
      }
      const QString value =
          QUrlQuery(url.query()).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
      std::optional<std::string> code;
      if (!value.isEmpty()) code = value.toStdString();
      socket->write(response("200 OK", "text/html; charset=utf-8", kPage));
      // The wait completes once the page has gone out and the connection is closed.
      QPointer<LoopbackCallback> self(this);
      connect(socket, &QTcpSocket::disconnected, this, [self, code] {
        if (self) self->complete(code);
      });
      socket->disconnectFromHost();
    });
  }
}

}  // namespace quendrile::account
