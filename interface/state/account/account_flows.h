// The account side of the application state: the signed-in session and the account screen's
// fields, restoring and renewing the session, sign-in, sign-up, password reset, confirmation
// mail, sign-out and account deletion, and the account-change rule. It is its own object,
// reached by the screens through AppState::account() and announcing through the state's
// changed(); the state reaches it through the companions that companionsFor() fills.
#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interface/state/account/auth_api.h"
#include "interface/state/account/auth_session.h"
#include "interface/state/account/session_store.h"
#include "interface/state/app_state.h"
#include "platform/dispatch/clock.h"

namespace quendrile::native {
class AppleSignInChannel;
}

namespace quendrile::account {

struct AccountServices {
  // All three none when the build has no account configuration; they outlive this object.
  AuthApi* authApi = nullptr;
  SessionStore* sessionStore = nullptr;
  native::AppleSignInChannel* appleSignIn = nullptr;
  // The relay's base address (a build setting): the deletion request goes under it.
  std::string relayBaseUrl;
  // Hooks the synchronisation and publication parts fill; each may stay empty.
  // Reads the note vault's status after a sign-in and at start-up.
  std::function<QCoro::Task<>()> refreshVaultStatus;
  // Starts the dictionary synchronisation without waiting.
  std::function<void()> syncLexicon;
  // Removes a deleted account's local records (shared-summary records).
  std::function<void(const std::string& userId)> removeAccountRecords;
};

class AccountFlows : public QObject {
  Q_OBJECT

 public:
  AccountFlows(AccountServices services, const dispatch::Clock& clock);
  ~AccountFlows() override;

  // Fills the companions through which the state reaches this object: the account path, the
  // signed-in flag, the relay credential and the start-up restore.
  void fillCompanions(ui::state::AppStateCompanions& companions);
  // Joins the state: announces through it, refreshes it and calls its account listeners.
  // The state outlives this object or drops it first.
  void attach(ui::state::AppState& state);

  // --- What the screens read ---
  // "none", "signedIn", "signedOut" or "pendingVerification".
  std::string authState() const;
  const std::optional<AuthSession>& authSession() const { return session_; }
  const std::optional<AuthFailure>& authFailure() const { return failure_; }
  bool authBusy() const { return busy_; }
  const std::optional<std::string>& pendingVerificationEmail() const { return pendingEmail_; }
  bool appleSignInAvailable() const { return appleAvailable_; }
  const std::optional<bool>& deletionCleanupPending() const { return cleanupPending_; }
  bool deletionReauthRequired() const { return reauthRequired_; }
  bool deletionTransferRequired() const { return transferRequired_; }
  // The access token the relay clients carry; empty when signed out.
  std::string relayCredential() const;

  // --- Actions ---
  QCoro::Task<bool> authSignIn(std::string email, std::string password);
  QCoro::Task<bool> authSignUp(std::string email, std::string password);
  QCoro::Task<bool> authSignInWithGoogle();
  QCoro::Task<bool> authSignInWithApple();
  QCoro::Task<bool> authResetPassword(std::string email);
  QCoro::Task<bool> authResendConfirmation();
  // The account screen's choice to use another address.
  void forgetPendingVerification();
  QCoro::Task<> authSignOut();
  QCoro::Task<bool> authDeleteAccount(std::string password);
  QCoro::Task<bool> authDeleteAccountViaProvider();

  // Restores the session at start-up (the state's load starts it without waiting).
  QCoro::Task<> authLoad();
  // Renews the session when fewer than 300 seconds remain; every sender of the access token
  // (other than the note vault) calls it first. Renewals are single-flight: callers that come
  // while one runs share its answer.
  QCoro::Task<> refreshSessionIfStale();

  // The account-change rule: stores `session`; when its user id differs from the held one,
  // calls the state's account listeners once. Announces nothing.
  void setSession(std::optional<AuthSession> session);

  // Emits changed() while attached to a state that is not disposed.
  void announce();

 Q_SIGNALS:
  // The session, the busy flag or a failure of the account side changed.
  void changed();

 private:
  template <class T>
  QCoro::Task<T> alive(QCoro::Task<T> task) {
    return ui::state::whileAlive(this, std::move(task));
  }
  std::int64_t nowSeconds() const;
  // One shared renewal of the held session.
  QCoro::Task<> renew();
  QCoro::Task<> renewOnce(std::shared_ptr<QPromise<void>> done);
  QCoro::Task<> afterSignIn();
  QCoro::Task<> refreshPlatform();
  // The Apple identity token's session; nothing when no token came.
  QCoro::Task<std::optional<AuthResult<AuthSession>>> appleIdTokenSession();
  // Busy (failure cleared, announced) while `action` runs; not busy (announced) on every
  // ending. Failures other than the state going away reach the caller.
  QCoro::Task<bool> whileBusy(std::function<QCoro::Task<bool>()> action);
  // Holds, saves and follows up a new session.
  QCoro::Task<bool> adoptSignIn(AuthSession session, bool clearPending);
  QCoro::Task<bool> signUpWith(std::string address, std::string password);
  // The common steps of the sign-in actions around `signing`.
  QCoro::Task<bool> signInWith(QCoro::Task<std::optional<AuthResult<AuthSession>>> signing,
                               std::optional<std::string> unconfirmedEmail);
  // Deletion after the sign-in that `proving` starts, which proves the account.
  using Proving = std::function<QCoro::Task<std::optional<AuthResult<AuthSession>>>()>;
  QCoro::Task<bool> deleteWith(Proving proving);
  QCoro::Task<bool> proveThenDelete(QCoro::Task<std::optional<AuthResult<AuthSession>>> proving,
                                    std::string userId);
  QCoro::Task<bool> deleteAfterProof(AuthResult<AuthSession> proof, std::string userId);
  void endBusy();

  AccountServices services_;
  const dispatch::Clock& clock_;
  QPointer<ui::state::AppState> state_;

  std::optional<AuthSession> session_;
  std::optional<AuthFailure> failure_;
  bool busy_ = false;
  std::optional<std::string> pendingEmail_;
  bool appleAvailable_ = false;
  std::optional<bool> cleanupPending_;
  bool reauthRequired_ = false;
  bool transferRequired_ = false;
  // The renewal running now, shared by every caller that comes meanwhile.
  std::optional<QFuture<void>> renewal_;
};

// The signed-in user id: none without an account side, while nobody is signed in, or for a
// session that carries no user id (the backend gave none), which owns nothing of its own.
std::optional<std::string> signedInUserId(const AccountFlows* account);
// The same for a state and the account side it works with; none without a state or once it is
// disposed.
std::optional<std::string> signedInUserId(const ui::state::AppState* state,
                                          const AccountFlows* account);

}  // namespace quendrile::account
