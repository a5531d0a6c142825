/*
 * Splits a session between the credential store, which gets both tokens as one JSON text, and a
 * JSON file, which gets what the session's toJson gives. The helpers turn the store's callbacks
 * into awaitable operations through a promise. Saving writes the secret before the file; loading
 * starts from the file and asks the store only when the file lacks a token; clearing removes the
 * file before the secret.
 */
#include "interface/state/account/session_store.h"

#include <qcoro/qcorofuture.h>

#include <QFile>
#include <QFuture>
#include <QPromise>
#include <memory>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/state/account/auth_api.h"
#include "interface/state/account/session_file.h"
#include "platform/files/files.h"

namespace quendrile::account {

namespace {

using Map = channel::Value::Map;

// The credential-store calls as awaitable operations.
QCoro::Task<std::optional<std::string>> readSecret(platform::CredentialStore& store,
                                                   const char* key) {
  // The callback shares ownership of the promise, so it stays alive until the store answers. An
  // answer given inside the call itself is kept in the future and not lost.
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

}  // namespace

SessionStore::SessionStore(QString path, platform::CredentialStore& secrets)
    : path_(std::move(path)), secrets_(secrets) {}

QString SessionStore::besideDatabase(const QString& databasePath) {
  // "/data/quendrile.db" has its last slash at 5, so left(6) gives "/data/"; without a slash the
  // index is -1 and only the bare file name remains.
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
  // Thrown before the file is touched, so a refused secret leaves the earlier session file as it
  // was.
  if (!kept) throw AccountError("session_secret_not_kept");
  try {
    platform::files::replaceFile(path, native::toJsonText(channel::Value(session.toJson())));
  } catch (const platform::files::FileError&) {
    throw AccountError("session_write_failed");
  }
}

QCoro::Task<std::optional<AuthSession>> SessionStore::load() {
  std::optional<Map> read = readSessionFileObject(path_.toStdString());
  if (!read) co_return std::nullopt;
  Map object = std::move(*read);
  // A token of any other kind than text counts as missing.
  const auto carries = [&](const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->second.isText();
  };
  // A file of an older build still carries the tokens: those are used.
  if (!carries("access_token") || !carries("refresh_token")) {
    std::optional<std::string> secret = co_await readSecret(secrets_, secretKey);
    if (secret) {
      // A secret that is not valid JSON is passed over, and fromJson gets the object as the file
      // had it.
      try {
        const channel::Value tokens = native::valueFromJsonText(*secret);
        if (tokens.isMap()) {
          for (const char* key : {"access_token", "refresh_token"}) {
            // A token from the secret replaces the file's, even when the file lacked only the
            // other one.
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
  // With the file gone, load() gives nullopt without asking the credential store, even while the
  // secret's removal is still under way.
  QFile::remove(path_);
  co_await removeSecret(secrets_, secretKey);
}

}  // namespace quendrile::account
