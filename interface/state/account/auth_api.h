// The client of the hosted account backend: password, Google (system browser, loopback
// callback, PKCE) and identity-token sign-in, sign-up, password reset, confirmation mail,
// session refresh and sign-out, and the relay's account deletion. Backend and network failures
// come back as AuthFailure values, never as exceptions.
#pragma once

#include <qcoro/qcorotask.h>

#include <QUrl>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "interface/state/account/auth_session.h"
#include "interface/state/account/loopback_callback.h"
#include "interface/state/cloud/cloud_http.h"
#include "platform/channel/value.h"
#include "platform/dispatch/clock.h"
#include "platform/shell/shell_services.h"

namespace quendrile::account {

// The build's hosted account configuration.
struct AuthConfig {
  std::string baseUrl;  // without a trailing "/"
  std::string apiKey;   // the backend's public (anonymous) key
  std::string websiteBaseUrl;

  // Nothing when the address or the key is empty, or the address fails the transport rule
  // (https, plain http only to this machine): the build then has no account features.
  static std::optional<AuthConfig> fromBuild(std::string baseUrl, std::string apiKey,
                                             std::string websiteBaseUrl);
};

struct AuthLimits {
  // Every backend request.
  cloud::CloudLimits backend{std::chrono::seconds(10), std::chrono::seconds(30), 1024 * 1024};
  // The relay's deletion request.
  cloud::CloudLimits deletion{std::chrono::seconds(30), std::chrono::seconds(30), 16'384};
  // The browser sign-in's callback: its whole wait, each connection's time to send its
  // request, the connections open at once.
  CallbackLimits callback{};
};

// A failure that is not the backend's: the browser could not be opened, the session could not
// be written. Its message is a code ("browser_open_failed"), never a token.
class AccountError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AuthApi {
 public:
  // The browser and the clock belong to the caller and outlive the client.
  AuthApi(AuthConfig config, platform::UrlOpener& browser, const dispatch::Clock& clock,
          AuthLimits limits = {});

  const AuthConfig& config() const { return config_; }

  QCoro::Task<AuthResult<AuthSession>> refresh(std::string refreshToken) const;
  QCoro::Task<AuthResult<AuthSession>> signIn(std::string email, std::string password) const;
  QCoro::Task<AuthResult<SignUpOutcome>> signUp(std::string email, std::string password) const;
  QCoro::Task<AuthDone> resetPassword(std::string email) const;
  QCoro::Task<AuthDone> resendConfirmation(std::string email) const;
  // The outcome is not reported.
  QCoro::Task<> signOut(std::string accessToken) const;
  // Nothing when no authorisation code arrived. Fails with AccountError "browser_open_failed"
  // when the browser could not be opened; the callback port is closed on every path.
  QCoro::Task<std::optional<AuthResult<AuthSession>>> signInWithGoogle() const;
  QCoro::Task<AuthResult<AuthSession>> signInWithIdToken(std::string idToken,
                                                         std::string nonce) const;
  QCoro::Task<AuthResult<AuthSession>> exchangePkce(std::string code, std::string verifier) const;
  QUrl authorizeUrl(const std::string& challenge, const std::string& redirect) const;

  // The relay's deletion of the signed-in account at `address` (the relay's base address
  // followed by "/v1/account/delete"). Never fails outwards: every failure is the failure reply.
  QCoro::Task<AccountDeletionReply> requestAccountDeletion(std::string address,
                                                           std::string accessToken) const;

  // The failure an unsuccessful answer stands for.
  static AuthFailure mapError(int status, const channel::Value::Map& body);

  // One backend answer: the status and the body object (empty when the body is empty, not JSON
  // or not an object).
  struct HttpReply {
    int status = 0;
    channel::Value::Map body;
  };

 private:
  // `bearer` and `redirect` (optional) are read before the first wait.
  QCoro::Task<std::optional<HttpReply>> post(const char* path, channel::Value::Map body,
                                             const std::string* bearer,
                                             const std::string* redirect) const;
  // One token grant at `path`, read as a sign-in.
  QCoro::Task<AuthResult<AuthSession>> grant(const char* path, channel::Value::Map body) const;
  // What runs after a wait touches no member: the client may be gone by then.
  static std::optional<AuthSession> sessionFrom(const channel::Value::Map& body,
                                                const dispatch::Clock& clock);
  // The sign-in table row: 200 with tokens a session; 200 without, or no reply, unavailable;
  // any other status mapped.
  static AuthResult<AuthSession> signInOutcome(const std::optional<HttpReply>& reply,
                                               const dispatch::Clock& clock);
  // Reset and resend: no reply and 5xx unavailable, 429 rate limited, anything else sent.
  static AuthDone mailOutcome(const std::optional<HttpReply>& reply);
  std::optional<std::string> websitePage(const char* path) const;

  AuthConfig config_;
  platform::UrlOpener& browser_;
  const dispatch::Clock& clock_;
  AuthLimits limits_;
};

}  // namespace quendrile::account
