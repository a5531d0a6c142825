#include "interface/state/account/session_store.h"

#include <fcntl.h>
#include <qcoro/qcorofuture.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QRandomGenerator>
#include <cerrno>
#include <memory>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/state/account/auth_api.h"

namespace quendrile::account {

namespace {

using Map = channel::Value::Map;

// The credential-store calls as awaitable operations.
QCoro::Task<std::optional<std::string>> readSecret(platform::CredentialStore& store,
                                                   const char* key) {
  auto promise = std::make_shared<QPromise<std::optional<std::string>>>();
  promise->start();
  QFuture<std::optional<std::string>> future = promise->future();
  store.read(key, [promise](std::optional<std::string> secret) {
    promise->addResult(std::move(secret));
    promise->finish();
  });
  std::optional<std::string> secret = co_await future;
  co_return secret;
}

QCoro::Task<bool> writeSecret(platform::CredentialStore& store, const char* key,
                              std::string secret) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> future = promise->future();
  store.write(key, secret, [promise](bool kept) {
    promise->addResult(kept);
    promise->finish();
  });
  const bool kept = co_await future;
  co_return kept;
}

QCoro::Task<> removeSecret(platform::CredentialStore& store, const char* key) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  store.remove(key, [promise] { promise->finish(); });
  co_await future;
}

// Writes `bytes` to a fresh owner-only file beside `path` and renames it over `path`.
void writePrivately(const std::string& path, const std::string& bytes) {
  const std::string temporary =
      path + ".tmp-" + std::to_string(QRandomGenerator::system()->generate64());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw AccountError("session_write_failed");
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t written = 0;
  while (ok && written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    throw AccountError("session_write_failed");
  }
}

}  // namespace

SessionStore::SessionStore(QString path, platform::CredentialStore& secrets)
    : path_(std::move(path)), secrets_(secrets) {}

QString SessionStore::besideDatabase(const QString& databasePath) {
  const qsizetype slash = databasePath.lastIndexOf(QLatin1Char('/'));
  return databasePath.left(slash + 1) + QStringLiteral("session.json");
}

QCoro::Task<> SessionStore::save(AuthSession session) {
  const Map tokens{{"access_token", channel::Value(session.accessToken)},
                   {"refresh_token", channel::Value(session.refreshToken)}};
  std::string secret = native::toJsonText(channel::Value(tokens));
  // Nothing of this object is touched after the wait.
  const std::string path = path_.toStdString();
  const bool kept = co_await writeSecret(secrets_, secretKey, std::move(secret));
  if (!kept) throw AccountError("session_secret_not_kept");
  writePrivately(path, native::toJsonText(channel::Value(session.toJson())));
}

QCoro::Task<std::optional<AuthSession>> SessionStore::load() {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
  const QByteArray bytes = file.readAll();
  file.close();
  Map object;
  try {
    channel::Value value =
        native::valueFromJsonText(std::string_view(bytes.constData(), bytes.size()));
    if (!value.isMap()) co_return std::nullopt;
    object = std::move(value.asMap());
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  const auto carries = [&](const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->second.isText();
  };
  // A file of an older build still carries the tokens: those are used.
  if (!carries("access_token") || !carries("refresh_token")) {
    std::optional<std::string> secret = co_await readSecret(secrets_, secretKey);
    if (secret) {
      try {
        const channel::Value tokens = native::valueFromJsonText(*secret);
        if (tokens.isMap()) {
          for (const char* key : {"access_token", "refresh_token"}) {
            if (const channel::Value* token = tokens.find(key)) object[key] = *token;
          }
        }
      } catch (const std::exception&) {
      }
    }
  }
  co_return AuthSession::fromJson(object);
}

QCoro::Task<> SessionStore::clear() {
  QFile::remove(path_);
  co_await removeSecret(secrets_, secretKey);
}

}  // namespace quendrile::account
