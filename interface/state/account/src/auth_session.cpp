/*
 * Supports the sign-in calls with the data they pass around: a session's JSON form, the texts
 * shown for failures, the PKCE verifier and challenge, and small checks on typed input. The
 * functions keep no state between calls. Input is expected to go through trimmed before
 * looksLikeEmail, which rejects surrounding spaces.
 */
#include "interface/state/account/auth_session.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <array>

namespace quendrile::account {

// The two tokens are left out on purpose of this map, and fromJson refuses a map without them, so
// they must be added before it is read back.
channel::Value::Map AuthSession::toJson() const {
  return {{"expires_at", channel::Value(expiresAt)},
          {"user_id", channel::Value(userId)},
          {"email", channel::Value(email)},
          {"provider", channel::Value(provider)}};
}

std::optional<AuthSession> AuthSession::fromJson(const channel::Value::Map& object) {
  const auto text = [&](const char* key) -> const std::string* {
    const auto found = object.find(key);
    return found != object.end() && found->second.isText() ? &found->second.asText() : nullptr;
  };
  const auto expires = object.find("expires_at");
  // Tokens and an integer expiry are mandatory; with one of them missing or mistyped there is no
  // session. The fields read afterwards are optional.
  if (!text("access_token") || !text("refresh_token") || expires == object.end() ||
      !expires->second.isInt()) {
    return std::nullopt;
  }
  AuthSession session;
  session.accessToken = *text("access_token");
  session.refreshToken = *text("refresh_token");
  session.expiresAt = expires->second.asInt();
  if (const std::string* id = text("user_id")) session.userId = *id;
  if (const std::string* email = text("email")) session.email = *email;
  if (const std::string* provider = text("provider")) session.provider = *provider;
  return session;
}

std::string failureText(AuthFailure failure) {
  return "AuthFailure." + std::string(names::of(failure));
}

FailureCopy failureCopy(AuthFailure failure) {
  // In the order of the enumeration.
  static constexpr FailureCopy copies[] = {
      {"auth_err_invalid", "That email and password do not match."},
      {"auth_err_unconfirmed",
       "That email is not confirmed yet \u2014 check your inbox, or send the link again."},
      {"auth_err_weak", "Use at least 8 characters."},
      {"auth_err_email", "That does not look like an email address."},
      {"auth_err_rate", "Too many attempts. Wait a moment and try again."},
      {"auth_err_unavailable",
       "Could not reach the server. Your dictation keeps working \u2014 try again in a moment."},
  };
  // The value is the index, so a new or moved enumerator needs its entry at the same position; one
  // beyond the table would read past its end.
  return copies[static_cast<std::size_t>(failure)];
}

// Draws 64 characters from a set of 66, within the 43 to 128 that PKCE permits. The system
// generator is used because the verifier must be unpredictable.
PkcePair PkcePair::generate() {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  PkcePair pair;
  pair.verifier.reserve(64);
  for (int i = 0; i < 64; ++i) {
    pair.verifier +=
        alphabet[QRandomGenerator::system()->bounded(static_cast<quint32>(alphabet.size()))];
  }
  pair.challenge = s256Challenge(pair.verifier);
  return pair;
}

std::string PkcePair::s256Challenge(std::string_view verifier) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray(verifier.data(), static_cast<qsizetype>(verifier.size())),
                               QCryptographicHash::Sha256);
  // The 32-byte digest gives 44 Base64 characters with one "=", so 43 remain. The URL alphabet
  // avoids "+" and "/".
  return digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

bool looksLikeEmail(std::string_view address) {
  static const QRegularExpression shape(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  return shape.match(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())))
      .hasMatch();
}

// Strips whitespace at both ends only; inner spaces stay and are left for looksLikeEmail to
// reject.
std::string trimmed(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .trimmed()
      .toStdString();
}

}  // namespace quendrile::account
