/*
 * Receives the browser's redirect at the end of a sign-in on a local HTTP port and hands the code
 * from it to a waiting coroutine. The constructor draws a random state, listens and starts the
 * overall timer; redirectAddress gives the address that carries port and state. A connection goes
 * through accept, admit and answer: admit gathers the request head, answer checks path, state and
 * code. The answer, the timer and the destructor all end in complete, which fills the promise
 * once; code waits on that promise's future.
 */
#include "interface/state/account/loopback_callback.h"

#include <qcoro/qcorofuture.h>

#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <array>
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

std::string drawState() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  // The 32 random bytes make 43 URL-safe characters: base64 gives 44 and the one padding sign is
  // dropped, so redirectAddress can append the state unescaped.
  const QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                         static_cast<qsizetype>(sizeof words));
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

// Compares every byte whatever the first difference, so the time taken tells nothing.
bool sameState(const QString& given, const std::string& state) {
  const QByteArray bytes = given.toUtf8();
  if (bytes.size() != static_cast<qsizetype>(state.size())) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    difference |= static_cast<unsigned char>(bytes[i] ^ state[static_cast<std::size_t>(i)]);
  }
  return difference == 0;
}

}  // namespace

LoopbackCallback::LoopbackCallback(CallbackLimits limits) : limits_(limits), state_(drawState()) {
  promise_.start();
  future_ = promise_.future();
  // Port 0 lets the system pick a free port.
  if (!server_.listen(QHostAddress::LocalHost, 0)) return;
  connect(&server_, &QTcpServer::newConnection, this, &LoopbackCallback::accept);
  limit_.setSingleShot(true);
  connect(&limit_, &QTimer::timeout, this, [this] { complete(std::nullopt); });
  limit_.start(limits_.wait);
}

LoopbackCallback::~LoopbackCallback() {
  // Aborting a socket whose answer was accepted can complete the wait with its code; the nullopt
  // below counts only if nothing completed it before.
  close();
  complete(std::nullopt);
}

std::string LoopbackCallback::redirectAddress() const {
  return "http://localhost:" + std::to_string(port()) + "/callback?state=" + state_;
}

QCoro::Task<std::optional<std::string>> LoopbackCallback::code() {
  // The coroutine holds its own copy of the future, so it can resume without this object; the
  // destructor's complete ends a wait still open.
  QFuture<std::optional<std::string>> future = future_;
  std::optional<std::string> code = co_await future;
  co_return code;
}

void LoopbackCallback::close() {
  limit_.stop();
  server_.close();
  reading_.clear();
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

void LoopbackCallback::complete(std::optional<std::string> code) {
  // Timer, answer and destructor can each get here; the first result stays.
  if (completed_) return;
  completed_ = true;
  limit_.stop();
  promise_.addResult(std::move(code));
  promise_.finish();
}

void LoopbackCallback::accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) admit(socket);
}

void LoopbackCallback::admit(QTcpSocket* socket) {
  // A pending socket starts as the server's child; as a child of this object it is found by
  // close().
  socket->setParent(this);
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  // A connection that sends nothing must not keep the browser's out: the oldest one still
  // reading its head gives way.
  while (static_cast<int>(reading_.size()) >= std::max(limits_.connections, 1)) {
    QTcpSocket* oldest = reading_.front();
    reading_.pop_front();
    oldest->abort();
    oldest->deleteLater();
  }
  reading_.push_back(socket);
  // Does nothing when the socket has already left the queue, so the deadline, a finished head and
  // the socket's destruction can all call it.
  const auto stopReading = [this, socket] {
    reading_.erase(std::remove(reading_.begin(), reading_.end(), socket), reading_.end());
  };
  connect(socket, &QObject::destroyed, this, stopReading);

  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, socket, [socket, stopReading] {
    stopReading();
    socket->abort();
    socket->deleteLater();
  });
  // Runs from admission and is not restarted by incoming data, so a slow trickle of bytes cannot
  // extend it.
  deadline->start(limits_.readDeadline);

  auto head = std::make_shared<QByteArray>();
  connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, deadline, stopReading] {
    // The buffer holds at most headLimit + 4 bytes: the longest head plus the four that end it.
    head->append(socket->read(headLimit + 4 - head->size()));
    const qsizetype end = head->indexOf("\r\n\r\n");
    if (end < 0) {
      if (head->size() > headLimit) {
        deadline->stop();
        stopReading();
        socket->disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        socket->write(response("431 Request Header Fields Too Large", {}, {}));
        socket->disconnectFromHost();
      }
      return;
    }
    deadline->stop();
    stopReading();
    socket->disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
    // A request line without a target becomes "/", which answer() turns down with 404.
    const QByteArray target = requestLine.size() > 1 ? requestLine[1] : QByteArray("/");
    head->clear();
    answer(socket, target);
  });
}

void LoopbackCallback::answer(QTcpSocket* socket, const QByteArray& target) {
  const QUrl url(QStringLiteral("http://localhost") + QString::fromLatin1(target));
  if (url.path() != QLatin1String("/callback")) {
    socket->write(response("404 Not Found", {}, {}));
    socket->disconnectFromHost();
    return;
  }
  const QUrlQuery query(url.query());
  const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  const bool refused = query.hasQueryItem(QStringLiteral("error"));
  // Only the browser this sign-in sent knows the state; anything else changes nothing.
  if (!sameState(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), state_) ||
      (code.isEmpty() && !refused)) {
    socket->write(response("400 Bad Request", {}, {}));
    socket->disconnectFromHost();
    return;
  }
  std::optional<std::string> result;
  // With an error and no code the result stays nullopt, so a refused sign-in ends the wait without
  // a code.
  if (!code.isEmpty()) result = code.toStdString();
  socket->write(response("200 OK", "text/html; charset=utf-8", kPage));
  // The first accepted request decides the result; a later one still gets the page.
  if (!answered_) {
    answered_ = true;
    // The wait completes once the page has gone out and the connection is closed.
    QPointer<LoopbackCallback> self(this);
    connect(socket, &QTcpSocket::disconnected, this, [self, result] {
      if (self) self->complete(result);
    });
  }
  socket->disconnectFromHost();
}

}  // namespace quendrile::account
