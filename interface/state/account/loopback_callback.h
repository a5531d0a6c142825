// The browser sign-in's callback: an HTTP server on 127.0.0.1 at a port the system picks, which
// waits for the request on "/callback" that carries this sign-in's random "state" and hands
// over its "code". Every request is answered and closed; a request without the state, or with
// the state but neither a code nor a provider's error, is answered 400 and changes nothing.
// Each connection has a few seconds to send its head (at most 8 KiB), and only so many may be
// open at once: a new one replaces the oldest.
#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <optional>
#include <string>

class QTcpSocket;

namespace quendrile::account {

struct CallbackLimits {
  // The whole wait for the browser.
  std::chrono::milliseconds wait{60'000};
  // From a connection's opening to the end of its request head.
  std::chrono::milliseconds readDeadline{5'000};
  // Connections open at once.
  int connections = 16;
};

class LoopbackCallback : public QObject {
 public:
  static constexpr qsizetype headLimit = 8 * 1024;

  // Binds, draws the state and starts the wait; listening() tells whether binding worked.
  explicit LoopbackCallback(CallbackLimits limits);
  // Closes the server and every connection still open.
  ~LoopbackCallback() override;

  bool listening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }
  // 32 random bytes in base64url, drawn for this sign-in alone.
  const std::string& state() const { return state_; }
  // "http://localhost:<port>/callback?state=<state>": the backend sends the browser back to it
  // with the code added to its query.
  std::string redirectAddress() const;

  // The code of the first "/callback" request with this state; nothing when that request
  // carried the provider's error instead, or the wait ran out first.
  QCoro::Task<std::optional<std::string>> code();
  void close();

 private:
  void accept();
  void admit(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const QByteArray& target);
  void complete(std::optional<std::string> code);

  CallbackLimits limits_;
  std::string state_;
  QTcpServer server_;
  QTimer limit_;
  // Connections still sending their head, oldest first.
  std::deque<QTcpSocket*> reading_;
  QPromise<std::optional<std::string>> promise_;
  QFuture<std::optional<std::string>> future_;
  bool completed_ = false;
  bool answered_ = false;
};

}  // namespace quendrile::account
