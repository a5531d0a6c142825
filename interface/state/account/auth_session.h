// The values of the hosted account: the signed-in session, the account failures with their copy
// texts, the result of a backend operation, PKCE pairs and the relay's answer to a deletion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/names/names.h"
#include "platform/channel/value.h"

namespace quendrile::account {

struct AuthSession {
  std::string accessToken;
  std::string refreshToken;
  std::int64_t expiresAt = 0;  // Unix seconds
  std::string userId;          // empty when the backend gave none
  std::string email;           // empty when none
  std::string provider = "email";

  // Fewer than 300 seconds remain before the expiry (an expired session too).
  bool expiresWithin(std::int64_t nowSeconds) const { return expiresAt - nowSeconds < 300; }

  // The session file's object: "expires_at", "user_id", "email", "provider" (never a token).
  channel::Value::Map toJson() const;
  // A session from an object that also carries the tokens; nothing unless "access_token" and
  // "refresh_token" are texts and "expires_at" is an integer. Missing "user_id" and "email"
  // read as empty texts, a missing "provider" as "email".
  static std::optional<AuthSession> fromJson(const channel::Value::Map& object);

  bool operator==(const AuthSession&) const = default;
};

enum class AuthFailure : std::uint8_t {
  invalidCredentials,
  emailNotConfirmed,
  weakPassword,
  invalidEmail,
  rateLimited,
  unavailable,
};

constexpr auto name_table(names::Of<AuthFailure>) {
  return names::table<AuthFailure>({{AuthFailure::invalidCredentials, "invalidCredentials"},
                                    {AuthFailure::emailNotConfirmed, "emailNotConfirmed"},
                                    {AuthFailure::weakPassword, "weakPassword"},
                                    {AuthFailure::invalidEmail, "invalidEmail"},
                                    {AuthFailure::rateLimited, "rateLimited"},
                                    {AuthFailure::unavailable, "unavailable"}});
}

// "AuthFailure." followed by the value's name.
std::string failureText(AuthFailure failure);

// The copy key the account screens show for a failure, with its English fallback.
struct FailureCopy {
  std::string_view key;
  std::string_view english;
};
FailureCopy failureCopy(AuthFailure failure);

// The outcome of a backend operation: a value or a failure, never both. An operation without a
// value (std::monostate) succeeds when it carries no failure.
template <class T>
struct AuthResult {
  std::optional<T> value;
  std::optional<AuthFailure> failure;

  static AuthResult success(T v) { return AuthResult{std::move(v), std::nullopt}; }
  static AuthResult failed(AuthFailure f) { return AuthResult{std::nullopt, f}; }
  bool ok() const { return !failure.has_value(); }
};
using AuthDone = AuthResult<std::monostate>;

// A sign-up's session, present when the backend signed the new user in at once.
struct SignUpOutcome {
  std::optional<AuthSession> session;
};

struct PkcePair {
  std::string verifier;
  std::string challenge;

  // 64 characters of the unreserved alphabet, each from a uniform secure random index.
  static PkcePair generate();
  // base64url of the SHA-256 of the verifier's ASCII bytes, without padding.
  static std::string s256Challenge(std::string_view verifier);
};

// The relay's answer to a deletion request; the failure reply has no cleanup value and both
// flags false.
struct AccountDeletionReply {
  std::optional<bool> cleanupPending;
  bool reauthenticationRequired = false;
  bool ownershipTransferRequired = false;

  bool accepted() const { return cleanupPending.has_value(); }
  bool operator==(const AccountDeletionReply&) const = default;
};

// The e-mail shape checked before requests: something@something.something without spaces,
// applied to the trimmed address.
bool looksLikeEmail(std::string_view trimmed);
// `text` without leading and trailing white space.
std::string trimmed(std::string_view text);

}  // namespace quendrile::account
