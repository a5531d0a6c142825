// The browser sign-in's callback: an HTTP server on 127.0.0.1 at a port the system picks, which
// waits for the first request on "/callback" and hands over its "code". Every request is
// answered and closed; a request head over 8 KiB is refused.
#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

namespace quendrile::account {

class LoopbackCallback : public QObject {
 public:
  static constexpr qsizetype headLimit = 8 * 1024;

  // Binds and starts the wait of at most `wait`; listening() tells whether binding worked.
  explicit LoopbackCallback(std::chrono::milliseconds wait);
  // Closes the server and every connection still open.
  ~LoopbackCallback() override;

  bool listening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }
  // "http://localhost:<port>/callback".
  std::string redirectAddress() const;

  // The code of the first "/callback" request; nothing when that request carried none or the
  // wait ran out first.
  QCoro::Task<std::optional<std::string>> code();
  void close();

 private:
  void accept();
  void complete(std::optional<std::string> code);

  QTcpServer server_;
  QTimer limit_;
  QPromise<std::optional<std::string>> promise_;
  QFuture<std::optional<std::string>> future_;
  bool completed_ = false;
};

}  // namespace quendrile::account
