// The signed-in session beside the database: "session.json" (owner-only, written under a
// temporary name and renamed) holds the expiry, user id, e-mail and provider; the access and
// refresh tokens live in one entry of the platform's credential store.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>
#include <string>

#include "interface/state/account/auth_session.h"
#include "platform/credentials/credential_store.h"

namespace quendrile::account {

class SessionStore {
 public:
  // The credential-store entry that holds the tokens.
  static constexpr const char* secretKey = "session";

  // The store belongs to the caller and outlives this object.
  SessionStore(QString path, platform::CredentialStore& secrets);

  // The file beside the database: the database path with its last segment replaced.
  static QString besideDatabase(const QString& databasePath);
  const QString& path() const { return path_; }

  // Tokens to the credential store, then the file without them (created 0600 before any byte is
  // written, flushed, renamed into place). A failure fails with AccountError.
  QCoro::Task<> save(AuthSession session);
  // Nothing when the file is missing, cannot be read (session_file.h), is not a JSON object or
  // is incomplete. Tokens that an older file still carries are used (and leave it at the next
  // save).
  QCoro::Task<std::optional<AuthSession>> load();
  // Removes the file and the credential-store entry; errors are ignored.
  QCoro::Task<> clear();

 private:
  QString path_;
  platform::CredentialStore& secrets_;
};

}  // namespace quendrile::account
