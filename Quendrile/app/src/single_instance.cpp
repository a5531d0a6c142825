#include "Quendrile/app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/storage/private_folders.h"

namespace quendrile::app {

namespace {

// One request per connection: "open <url>\n" or "reopen\n".
constexpr std::string_view openPrefix = "open ";
constexpr std::string_view reopenLine = "reopen";
constexpr qint64 maximumRequestBytes = 64 * 1024;
constexpr const char* socketFileName = "quendrile.socket";
constexpr const char* lockFileName = "quendrile.db.lock";

// A folder of `owner` that nobody else may enter.
bool privateFolder(const std::filesystem::path& folder, uid_t owner) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner &&
         (st.st_mode & 077) == 0;
}

// Who owns `path`: nothing there, `owner`, or anyone else.
enum class PathOwner { none, owner, other };
PathOwner ownerOf(const std::filesystem::path& path, uid_t owner) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return PathOwner::none;
  return st.st_uid == owner ? PathOwner::owner : PathOwner::other;
}

// The user at the other end of a connected socket is `owner`.
bool peerIs(const QLocalSocket& socket, uid_t owner) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const auto fd = static_cast<int>(socket.socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == owner;
}

// Connects to `name` when both the path and the listening peer belong to `owner`.
bool connectToOwner(QLocalSocket& socket, const QString& name, int timeoutMs, uid_t owner) {
  if (ownerOf(SingleInstance::pathOf(name), owner) != PathOwner::owner) return false;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  if (peerIs(socket, owner)) return true;
  socket.abort();
  return false;
}

}  // namespace

InstanceLock::InstanceLock(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    why_ = "cannot open " + path.string() + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    outcome_ = Outcome::acquired;
    return;
  }
  if (errno == EWOULDBLOCK) {
    outcome_ = Outcome::heldElsewhere;
  } else {
    why_ = "cannot lock " + path.string() + ": " + std::strerror(errno);
  }
  ::close(fd_);
  fd_ = -1;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path SingleInstance::dataFolder() {
  const char* home = std::getenv("HOME");
  const std::filesystem::path folder =
      std::filesystem::path(home && *home ? home : "/") / ".quendrile";
  // The data folder's one rule: made owner-only when missing, an existing one left as it is.
  (void)storage::create_private_folders(folder);
  return folder;
}

QString SingleInstance::defaultName() {
  const uid_t owner = ::getuid();
  // A socket's path must fit the 108 bytes of a local address.
  constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime == '/' && privateFolder(runtime, owner)) {
    const auto path = std::filesystem::path(runtime) / socketFileName;
    if (path.string().size() <= kMaxSocketPath) return QString::fromStdString(path.string());
  }
  return QString::fromStdString((dataFolder() / socketFileName).string());
}

std::filesystem::path SingleInstance::pathOf(const QString& name) {
  if (QDir::isAbsolutePath(name)) return name.toStdString();
  return QDir::temp().filePath(name).toStdString();
}

std::filesystem::path SingleInstance::lockPathFor(const QString& name) {
  if (name == defaultName()) return dataFolder() / lockFileName;
  return pathOf(name).string() + ".lock";
}

bool SingleInstance::forward(const QString& name, const Request& request, int timeoutMs,
                             uid_t owner) {
  QLocalSocket socket;
  if (!connectToOwner(socket, name, timeoutMs, owner)) return false;
  std::string line = request ? std::string(openPrefix) + *request : std::string(reopenLine);
  line += '\n';
  socket.write(line.data(), static_cast<qint64>(line.size()));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // The running copy answers once it has taken the request.
  if (!socket.waitForReadyRead(timeoutMs)) return false;
  return socket.readAll().startsWith("ok");
}

SingleInstance::Claim SingleInstance::claim(const QString& name,
                                            const std::filesystem::path& lockPath,
                                            const Request& request,
                                            std::function<void(const Request&)> onRequest,
                                            const Patience& patience) {
  Claim claim;
  if (forward(name, request, patience.firstAskMs)) {
    claim.handedOver = true;
    return claim;
  }
  auto lock = std::make_unique<InstanceLock>(lockPath);
  // A copy holds the lock but did not answer: one that is ending (it no longer listens) or
  // one busy or still starting. It is asked again until it answers or its lock is free, and
  // while it holds the lock no second copy starts over the same database.
  QElapsedTimer waited;
  waited.start();
  while (lock->outcome() == InstanceLock::Outcome::heldElsewhere &&
         waited.elapsed() < patience.lockWaitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(patience.pollMs));
    const auto left = static_cast<int>(patience.lockWaitMs - waited.elapsed());
    if (forward(name, request, std::clamp(left, 1, patience.laterAskMs))) {
      claim.handedOver = true;
      return claim;
    }
    lock = std::make_unique<InstanceLock>(lockPath);
  }
  if (lock->outcome() == InstanceLock::Outcome::heldElsewhere) {
    claim.failure = "another copy is running and does not answer on " + pathOf(name).string();
    return claim;
  }
  if (lock->outcome() == InstanceLock::Outcome::unavailable) {
    claim.notes.push_back("[quendrile] no instance lock: " + lock->why());
  }
  claim.instance = std::make_unique<SingleInstance>(name, std::move(onRequest));
  if (!claim.instance->ready()) {
    // Another copy started at the same moment and won the socket.
    if (forward(name, request, patience.firstAskMs)) {
      claim.instance.reset();
      claim.handedOver = true;
      return claim;
    }
    // Without the socket the application still runs; later starts will not find it.
    claim.notes.push_back("[quendrile] no single-instance socket " + name.toStdString() + ": " +
                          claim.instance->errorString().toStdString());
  }
  claim.lock = std::move(lock);
  return claim;
}

SingleInstance::SingleInstance(const QString& name, std::function<void(const Request&)> onRequest,
                               uid_t owner)
    : onRequest_(std::move(onRequest)) {
  // Listening would replace the socket of a live copy (Qt moves a new socket into place), so
  // a copy that answers keeps it. A path of another user is never used nor removed. A socket
  // or file of ours that nobody answers on is what a copy that died leaves behind: it is
  // removed.
  const std::filesystem::path path = pathOf(name);
  if (ownerOf(path, owner) == PathOwner::other) {
    why_ = QStringLiteral("%1 belongs to another user").arg(QString::fromStdString(path));
    return;
  }
  QLocalSocket probe;
  if (connectToOwner(probe, name, 500, owner)) {
    probe.abort();
    why_ = "another copy is running";
    return;
  }
  if (ownerOf(path, owner) == PathOwner::owner && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
    why_ = QStringLiteral("cannot remove %1: %2")
               .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name)) {
    why_ = server_.errorString();
    return;
  }
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { accept(); });
}

SingleInstance::~SingleInstance() { server_.close(); }

void SingleInstance::close() { server_.close(); }

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    ++connections_;
    QObject::connect(socket, &QObject::destroyed, &server_, [this] { --connections_; });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A connection that brings no whole request in time is closed: an idle one must not hold
    // a descriptor for ever.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    deadline->start(idleLimit_);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maximumRequestBytes) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(maximumRequestBytes).trimmed();
      const std::string text = line.toStdString();
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      if (text.rfind(openPrefix, 0) == 0) {
        onRequest_(text.substr(openPrefix.size()));
      } else if (text == reopenLine) {
        onRequest_(std::nullopt);
      }
    });
  }
}

SingleInstance::Request SingleInstance::requestOf(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (argument.rfind("-", 0) != 0) return argument;
  }
  return std::nullopt;
}

}  // namespace quendrile::app
