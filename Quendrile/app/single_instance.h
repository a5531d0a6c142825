// One running copy per user: the first start listens on a local socket; a later start hands
// its URL (or a plain reopen request) to the running copy and ends.
#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quendrile::app {

class SingleInstance {
 public:
  // What a later start asks of the running copy: open `url`, or (no URL) come forward.
  using Request = std::optional<std::string>;

  // The socket name of this user's copy ("quendrile-<uid>").
  static QString defaultName();

  // Hands `request` to the copy listening on `name`; true when one took it.
  static bool forward(const QString& name, const Request& request, int timeoutMs = 2000);

  // Listens on `name` unless a copy answers there already (a socket left by a copy that died
  // is replaced). `onRequest` runs on the main thread for each request that arrives.
  SingleInstance(const QString& name, std::function<void(const Request&)> onRequest);
  ~SingleInstance();
  bool ready() const { return server_.isListening(); }
  // Why it is not listening.
  QString errorString() const { return why_; }

  // The request a start's arguments carry: the first argument that is not an option.
  static Request requestOf(const std::vector<std::string>& arguments);

 private:
  void accept();
  QLocalServer server_;
  QString why_;
  std::function<void(const Request&)> onRequest_;
};

}  // namespace quendrile::app
