// One running copy per user: the first start holds the instance lock beside the database and
// listens on a private local socket; a later start hands its URL (or a plain reopen request)
// to the running copy and ends.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QLocalServer>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::app {

// An exclusive lock on one file, held while the object lives: the running copy holds it for
// its whole life, so a later start can tell a live copy that does not answer from none.
class InstanceLock {
 public:
  enum class Outcome { acquired, heldElsewhere, unavailable };
  // Takes the lock on `path` (created 0600) without waiting.
  explicit InstanceLock(const std::filesystem::path& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  Outcome outcome() const { return outcome_; }
  // Why it is unavailable.
  const std::string& why() const { return why_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::unavailable;
  std::string why_;
};

class SingleInstance {
 public:
  // What a later start asks of the running copy: open `url`, or (no URL) come forward.
  using Request = std::optional<std::string>;

  // The folder of this user's data and of the instance lock: .quendrile under the home
  // folder, created owner-only.
  static std::filesystem::path dataFolder();
  // The socket of this user's copy: "quendrile.socket" in $XDG_RUNTIME_DIR when that is a
  // folder of ours that nobody else may enter, else in the data folder.
  static QString defaultName();
  // The file whose lock tells that a copy runs: beside the database for the default socket,
  // beside the socket for any other name.
  static std::filesystem::path lockPathFor(const QString& name);
  // Where a socket name lives in the file system (names without a folder live in the
  // temporary folder).
  static std::filesystem::path pathOf(const QString& name);

  // Hands `request` to the copy listening on `name`; true when one took it. A socket whose
  // path or peer belongs to any user but `owner` is never spoken to.
  static bool forward(const QString& name, const Request& request, int timeoutMs = 2000,
                      uid_t owner = ::getuid());

  // Listens on `name` unless a copy answers there already (a socket or file of ours that
  // nobody answers on is what a copy that died leaves behind: it is replaced). A path that
  // belongs to any user but `owner` is never used or removed. `onRequest` runs on the main
  // thread for each request that arrives.
  SingleInstance(const QString& name, std::function<void(const Request&)> onRequest,
                 uid_t owner = ::getuid());
  ~SingleInstance();
  bool ready() const { return server_.isListening(); }
  // Stops listening (the socket goes): a copy that is ending takes no more requests, so a
  // later start waits for it to end instead of handing its request to it.
  void close();
  // How long a connection may stay without a whole request before it is closed.
  static constexpr std::chrono::milliseconds kIdleLimit{5000};
  void setIdleLimit(std::chrono::milliseconds limit) { idleLimit_ = limit; }
  // Connections open now.
  int openConnections() const { return connections_; }
  // Why it is not listening.
  QString errorString() const { return why_; }

  // The request a start's arguments carry: the first argument that is not an option.
  static Request requestOf(const std::vector<std::string>& arguments);

  // How a start goes on once it has asked for the running copy.
  struct Claim {
    bool handedOver = false;                   // the running copy took the request
    std::unique_ptr<InstanceLock> lock;        // held: this start runs
    std::unique_ptr<SingleInstance> instance;  // listening unless a reason was logged
    std::string failure;                       // neither: why this start stops
    std::vector<std::string> notes;            // what the log should say
  };
  struct Patience {
    int firstAskMs = 2000;  // the first request to a running copy
    int laterAskMs = 2000;  // the longest wait for an answer to each further one
    int lockWaitMs = 8000;  // how long a copy that holds the lock may take to answer or end
    int pollMs = 50;        // between looks at the lock
  };
  // Hands `request` over when a copy answers; else takes the lock and the socket. While
  // another copy holds the lock (one that is ending, or one too busy to answer), it is asked
  // again until it answers or ends, and no second copy starts over the same database.
  static Claim claim(const QString& name, const std::filesystem::path& lockPath,
                     const Request& request, std::function<void(const Request&)> onRequest,
                     const Patience& patience);
  static Claim claim(const QString& name, const std::filesystem::path& lockPath,
                     const Request& request, std::function<void(const Request&)> onRequest) {
    return claim(name, lockPath, request, std::move(onRequest), Patience{});
  }

 private:
  void accept();
  // Before the server: its connections count down as it deletes them.
  std::chrono::milliseconds idleLimit_ = kIdleLimit;
  int connections_ = 0;
  QLocalServer server_;
  QString why_;
  std::function<void(const Request&)> onRequest_;
};

}  // namespace quendrile::app
