/*
 * Holds the one signed-in session, keeps its stored copy in step and turns backend answers into
 * the fields the screens read. A sign-in action hands a function to whileBusy(), signInWith()
 * reads the outcome, and adoptSignIn() holds, saves and follows up the session. Changes of the
 * session go through setSession(), which tells the state's listeners about a new user, while
 * announce() tells the screens; both reach nobody before attach(). Any wait may see the session
 * replaced, so code that resumes works on copies or compares again.
 */
#include "interface/state/account/account_flows.h"

#include <qcoro/qcorofuture.h>

#include <QDebug>
#include <QPromise>

#include "interface/native/apple_sign_in_channel.h"
#include "interface/native/channel_call.h"
#include "interface/state/detached_task.h"

namespace quendrile::account {

namespace {

// A sign-in whose answer always comes, as the optional result the browser sign-in gives.
QCoro::Task<std::optional<AuthResult<AuthSession>>> optionalResult(
    QCoro::Task<AuthResult<AuthSession>> signing) {
  // The optional is always filled here. The wrapping gives password sign-ins the same type as the
  // browser and identity-token ones, where an empty optional means that the user's part brought no
  // result.
  AuthResult<AuthSession> result = co_await std::move(signing);
  co_return result;
}

}  // namespace

// Values handed to an awaited call are built in named locals first, and members are copied
// before co_return (GCC 12 coroutines).

AccountFlows::AccountFlows(AccountServices services, const dispatch::Clock& clock)
    : services_(std::move(services)), clock_(clock) {
  // Without a client there is no account: no store or sign-in channel either.
  if (!services_.authApi) {
    services_.sessionStore = nullptr;
    services_.appleSignIn = nullptr;
  }
}

// The state's pointer is cleared only while it still names this object, so a successor that has
// already attached keeps its place. `state_` reads as null when the state went first.
AccountFlows::~AccountFlows() {
  if (state_ && state_->account() == this) state_->attached().account = nullptr;
}

// The companions may be called after this object is gone, so they hold a QPointer and then answer
// "not signed in", an empty credential, or do nothing. `accountPath` is a plain value, fixed at
// this call.
void AccountFlows::fillCompanions(ui::state::AppStateCompanions& companions) {
  QPointer<AccountFlows> self(this);
  companions.accountPath = services_.authApi != nullptr;
  companions.signedIn = [self] { return self && self->session_.has_value(); };
  companions.relayCredential = [self] { return self ? self->relayCredential() : std::string(); };
  companions.loadAccount = [self] {
    if (self) ui::state::runDetached(self->authLoad(), "account restore");
  };
}

void AccountFlows::attach(ui::state::AppState& state) {
  state_ = &state;
  state.attached().account = this;
  connect(this, &AccountFlows::changed, &state, &ui::state::AppState::changed);
}

// A held session wins over a pending address. That matters after a sign-up that signed in at once,
// which leaves an older pending address in place.
std::string AccountFlows::authState() const {
  if (!services_.authApi) return "none";
  if (session_) return "signedIn";
  return pendingEmail_ ? "pendingVerification" : "signedOut";
}

std::string AccountFlows::relayCredential() const {
  return session_ ? session_->accessToken : std::string();
}

void AccountFlows::announce() {
  if (state_ && !state_->disposed()) Q_EMIT changed();
}

std::int64_t AccountFlows::nowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.wallNow().time_since_epoch())
      .count();
}

// User ids are compared, not sessions: going from "u1" to "u1" with a new token calls no listener,
// going from "u1" to none calls them with nothing. Both ids are copied before the move empties
// `session`, and `session_` is set before the call so that listeners already find the new one.
void AccountFlows::setSession(std::optional<AuthSession> session) {
  const std::optional<std::string> before =
      session_ ? std::optional(session_->userId) : std::nullopt;
  const std::optional<std::string> after = session ? std::optional(session->userId) : std::nullopt;
  session_ = std::move(session);
  if (before != after && state_) state_->accountChanges().call(after);
}

void AccountFlows::forgetPendingVerification() {
  pendingEmail_.reset();
  announce();
}

QCoro::Task<> AccountFlows::refreshPlatform() {
  if (!state_) co_return;
  co_await alive(state_->readinessPart().refreshFromPlatform());
}

// --- Restoring and renewing ---

QCoro::Task<> AccountFlows::authLoad() {
  if (!services_.sessionStore || !services_.authApi) co_return;
  if (services_.appleSignIn) {
    QPointer<AccountFlows> self(this);
    // The availability question runs on its own so that a slow answer does not hold up the
    // restore. The lambda takes its values as parameters because a coroutine's parameters live in
    // its frame, while captures would end with the temporary lambda.
    ui::state::runDetached(
        [](QPointer<AccountFlows> flows, native::AppleSignInChannel* channel) -> QCoro::Task<> {
          const bool available = co_await channel->isAvailable();
          if (!flows || flows->appleAvailable_ == available) co_return;
          flows->appleAvailable_ = available;
          flows->announce();
        }(self, services_.appleSignIn),
        "sign-in availability");
  }
  std::optional<AuthSession> loaded = co_await alive(services_.sessionStore->load());
  if (!loaded) co_return;
  setSession(std::move(loaded));
  announce();
  // The restored session is announced before this, so the screens show it while the renewal is
  // still waiting. With an expiry of 1000, a clock at 701 leaves 299 seconds and renews; at 700
  // exactly 300 remain and it does not. The hooks below wait for the renewal and so meet its
  // outcome.
  if (session_->expiresWithin(nowSeconds())) co_await renew();
  if (services_.refreshVaultStatus) co_await alive(services_.refreshVaultStatus());
  if (services_.syncLexicon) services_.syncLexicon();
}

QCoro::Task<> AccountFlows::refreshSessionIfStale() {
  if (!session_ || !services_.authApi || !session_->expiresWithin(nowSeconds())) co_return;
  co_await renew();
}

QCoro::Task<> AccountFlows::renew() {
  // Later callers wait on a copy of the future, since `renewal_` is reset when the renewal ends.
  // They learn only that it ended, not how, and must look at the session themselves.
  if (renewal_) {
    QFuture<void> running = *renewal_;
    co_await alive([](QFuture<void> future) -> QCoro::Task<> { co_await future; }(running));
    co_return;
  }
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  // This must be set before renewOnce() is called. A task runs from its creation, so a renewal
  // that ended without waiting would otherwise reset `renewal_` first and leave a finished future
  // behind.
  renewal_ = done->future();
  co_await renewOnce(done);
}

QCoro::Task<> AccountFlows::renewOnce(std::shared_ptr<QPromise<void>> done) {
  // The promise ends on every way out, so callers sharing this renewal never wait forever.
  struct Finish {
    // `flows` is used only after `alive` confirms it, while the promise is shared and can be
    // finished even when the object is gone. The reset comes before finish(), so a caller that
    // wakes up and asks again starts a new renewal.
    AccountFlows* flows;
    std::shared_ptr<QPromise<void>> promise;
    QPointer<AccountFlows> alive;
    ~Finish() {
      if (alive) flows->renewal_.reset();
      promise->finish();
    }
  } finish{this, done, QPointer<AccountFlows>(this)};

  // A full copy, because `session_` may be replaced during the wait and the comparison afterwards
  // needs the old value. Callers make sure that a session is held.
  const AuthSession held = *session_;
  std::string refreshToken = held.refreshToken;
  AuthResult<AuthSession> result =
      co_await alive(services_.authApi->refresh(std::move(refreshToken)));
  // A session replaced meanwhile (a sign-in, a sign-out) keeps its place.
  if (session_ != held) co_return;
  if (result.value) {
    // The new session is held before it is saved, so a failed save costs only the stored copy and
    // this run goes on with the new token.
    AuthSession renewed = *result.value;
    setSession(renewed);
    if (services_.sessionStore) {
      try {
        co_await alive(services_.sessionStore->save(std::move(renewed)));
      } catch (const AccountError& error) {
        qWarning().noquote() << "[quendrile] the renewed session was not saved:" << error.what();
      }
    }
  } else if (result.failure == AuthFailure::invalidCredentials) {
    // The refresh token itself was refused, so waiting would not help: the user is signed out and
    // the stored session removed, which keeps the next start from restoring it.
    setSession(std::nullopt);
    if (services_.sessionStore) co_await alive(services_.sessionStore->clear());
  } else {
    // No reply, a server failure or a rate limit: the session stays as it was.
    co_return;
  }
  announce();
  // The polish and cloud dictation carry the new token (or none) from now on.
  if (state_)
    ui::state::runDetached(state_->settingsPart().pushRelayCredential(), "relay credential push");
}

// --- Sign-in, sign-up, mail ---

void AccountFlows::endBusy() {
  busy_ = false;
  announce();
}

QCoro::Task<bool> AccountFlows::whileBusy(std::function<QCoro::Task<bool>()> action) {
  busy_ = true;
  failure_.reset();
  announce();
  bool done = false;
  try {
    // Started only now: a task runs from its creation on.
    done = co_await action();
  } catch (const ui::state::Abandoned&) {
    // This ending stands for the state going away, so it passes on without endBusy(), which would
    // write members and announce.
    throw;
  } catch (...) {
    // An error such as a browser that did not open or a session that could not be saved still
    // reaches the caller, but the screens must not stay busy because of it.
    endBusy();
    throw;
  }
  endBusy();
  co_return done;
}

// An AccountError from save() leaves here before afterSignIn() and reaches the action's caller
// through whileBusy(); the session is already held by then.
QCoro::Task<bool> AccountFlows::adoptSignIn(AuthSession session, bool clearPending) {
  setSession(session);
  if (clearPending) pendingEmail_.reset();
  if (services_.sessionStore) co_await alive(services_.sessionStore->save(std::move(session)));
  co_await afterSignIn();
  co_return true;
}

QCoro::Task<bool> AccountFlows::signInWith(
    QCoro::Task<std::optional<AuthResult<AuthSession>>> signing,
    std::optional<std::string> unconfirmedEmail) {
  std::optional<AuthResult<AuthSession>> result = co_await alive(std::move(signing));
  // No result, such as a browser sign-in that brought no code, ends the action with false and no
  // failure for the screens to show.
  if (!result) co_return false;
  if (result->failure) {
    failure_ = result->failure;
    // Only the password sign-in passes an address. Keeping it turns authState() to
    // "pendingVerification" and gives authResendConfirmation() its target.
    if (*result->failure == AuthFailure::emailNotConfirmed && unconfirmedEmail) {
      pendingEmail_ = unconfirmedEmail;
    }
    co_return false;
  }
  co_return co_await adoptSignIn(*result->value, true);
}

// The dictionary synchronisation starts after the vault status has been read, or at once when no
// status hook is set. Neither is waited for, so the sign-in finishes without them.
QCoro::Task<> AccountFlows::afterSignIn() {
  if (services_.refreshVaultStatus) {
    QPointer<AccountFlows> self(this);
    ui::state::runDetached(
        [](QPointer<AccountFlows> flows, QCoro::Task<> status) -> QCoro::Task<> {
          co_await std::move(status);
          if (flows && flows->services_.syncLexicon) flows->services_.syncLexicon();
        }(self, services_.refreshVaultStatus()),
        "vault status after sign-in");
  } else if (services_.syncLexicon) {
    services_.syncLexicon();
  }
  co_await refreshPlatform();
  announce();
}

QCoro::Task<bool> AccountFlows::authSignIn(std::string email, std::string password) {
  if (!services_.authApi) co_return false;
  std::string address = trimmed(email);
  // This lambda is not a coroutine: it passes copies of its captures into the tasks it creates, so
  // nothing refers to them after it returns.
  std::function<QCoro::Task<bool>()> action = [this, address, password = std::move(password)] {
    return signInWith(optionalResult(services_.authApi->signIn(address, password)), address);
  };
  co_return co_await whileBusy(std::move(action));
}

QCoro::Task<bool> AccountFlows::authSignInWithGoogle() {
  if (!services_.authApi) co_return false;
  std::function<QCoro::Task<bool>()> action = [this] {
    return signInWith(services_.authApi->signInWithGoogle(), std::nullopt);
  };
  co_return co_await whileBusy(std::move(action));
}

// One nonce goes to both the token request and the backend, which ties the token to this sign-in.
// A platform error becomes `unavailable`, while a missing token gives an empty result and so no
// failure.
QCoro::Task<std::optional<AuthResult<AuthSession>>> AccountFlows::appleIdTokenSession() {
  std::string nonce = native::AppleSignInChannel::makeNonce();
  std::optional<std::string> token;
  try {
    std::string asked = nonce;
    token = co_await alive(services_.appleSignIn->requestIdToken(std::move(asked)));
  } catch (const native::PlatformError&) {
    co_return AuthResult<AuthSession>::failed(AuthFailure::unavailable);
  }
  if (!token) co_return std::nullopt;
  AuthResult<AuthSession> result =
      co_await alive(services_.authApi->signInWithIdToken(std::move(*token), std::move(nonce)));
  co_return result;
}

QCoro::Task<bool> AccountFlows::authSignInWithApple() {
  if (!services_.authApi || !services_.appleSignIn) co_return false;
  std::function<QCoro::Task<bool>()> action = [this] {
    return signInWith(appleIdTokenSession(), std::nullopt);
  };
  co_return co_await whileBusy(std::move(action));
}

QCoro::Task<bool> AccountFlows::authSignUp(std::string email, std::string password) {
  if (!services_.authApi) co_return false;
  std::string address = trimmed(email);
  std::function<QCoro::Task<bool>()> action = [this, address, password = std::move(password)] {
    return signUpWith(address, password);
  };
  co_return co_await whileBusy(std::move(action));
}

QCoro::Task<bool> AccountFlows::signUpWith(std::string address, std::string password) {
  AuthResult<SignUpOutcome> result =
      co_await alive(services_.authApi->signUp(address, std::move(password)));
  if (result.failure) {
    failure_ = result.failure;
    co_return false;
  }
  // True covers both kinds of success, a session at once or a mail to confirm; authState() tells
  // them apart.
  if (!result.value->session) {
    pendingEmail_ = address;
    co_return true;
  }
  // Signed in at once; the pending address stays as it was.
  co_return co_await adoptSignIn(*result.value->session, false);
}

QCoro::Task<bool> AccountFlows::authResetPassword(std::string email) {
  if (!services_.authApi) co_return false;
  AuthDone result = co_await alive(services_.authApi->resetPassword(std::move(email)));
  failure_ = result.failure;
  announce();
  co_return result.ok();
}

QCoro::Task<bool> AccountFlows::authResendConfirmation() {
  if (!services_.authApi || !pendingEmail_) co_return false;
  // Copied because forgetPendingVerification() may clear the member during the wait. The address
  // stays pending after a success, so the mail can be requested again.
  std::string address = *pendingEmail_;
  AuthDone result = co_await alive(services_.authApi->resendConfirmation(std::move(address)));
  failure_ = result.failure;
  announce();
  co_return result.ok();
}

// --- Sign-out and deletion ---

QCoro::Task<> AccountFlows::authSignOut() {
  // The copy keeps the access token for the backend's sign-out, which comes last. The local
  // session, its stored copy and the screens are dealt with first, so an unreachable backend does
  // not delay them.
  const std::optional<AuthSession> held = session_;
  setSession(std::nullopt);
  failure_.reset();
  if (services_.sessionStore) co_await alive(services_.sessionStore->clear());
  co_await refreshPlatform();
  announce();
  if (held && services_.authApi) {
    std::string token = held->accessToken;
    co_await alive(services_.authApi->signOut(std::move(token)));
  }
}

QCoro::Task<bool> AccountFlows::authDeleteAccount(std::string password) {
  if (!services_.authApi || !session_) co_return false;
  // Signing in again with the held address checks the password. The session this gives is never
  // adopted; only its user id and access token are used.
  Proving action = [this, email = session_->email, password = std::move(password)] {
    return optionalResult(services_.authApi->signIn(email, password));
  };
  co_return co_await deleteWith(std::move(action));
}

QCoro::Task<bool> AccountFlows::authDeleteAccountViaProvider() {
  if (!services_.authApi || !session_) co_return false;
  const std::string provider = session_->provider;
  if (provider == "google") {
    Proving action = [this] { return services_.authApi->signInWithGoogle(); };
    co_return co_await deleteWith(std::move(action));
  }
  if (provider == "apple" && services_.appleSignIn) {
    Proving action = [this] { return appleIdTokenSession(); };
    co_return co_await deleteWith(std::move(action));
  }
  co_return false;
}

QCoro::Task<bool> AccountFlows::deleteWith(Proving proving) {
  // The id is taken before the proof starts, so an account change during the proof is noticed
  // later. proving() is called inside the action, which means that a browser opens only after the
  // busy flag was announced.
  std::function<QCoro::Task<bool>()> action = [this, proving = std::move(proving),
                                               id = session_->userId] {
    return proveThenDelete(proving(), id);
  };
  co_return co_await whileBusy(std::move(action));
}

QCoro::Task<bool> AccountFlows::proveThenDelete(
    QCoro::Task<std::optional<AuthResult<AuthSession>>> proving, std::string userId) {
  std::optional<AuthResult<AuthSession>> proof = co_await alive(std::move(proving));
  if (!proof) co_return false;
  co_return co_await deleteAfterProof(std::move(*proof), std::move(userId));
}

QCoro::Task<bool> AccountFlows::deleteAfterProof(AuthResult<AuthSession> proof,
                                                 std::string userId) {
  if (proof.failure) {
    failure_ = proof.failure;
    co_return false;
  }
  // The proving sign-in must be the held account's, and that account must still be held.
  if (proof.value->userId != userId || !session_ || session_->userId != userId) {
    // With "u1" held and a proof for "u2", the deletion ends here and no request is sent.
    failure_ = AuthFailure::invalidCredentials;
    co_return false;
  }
  std::string address = services_.relayBaseUrl + "/v1/account/delete";
  std::string token = proof.value->accessToken;
  const AccountDeletionReply reply = co_await alive(
      services_.authApi->requestAccountDeletion(std::move(address), std::move(token)));
  // Both flags follow the latest reply, so an earlier refusal's reason disappears.
  // `cleanupPending_` changes only with an accepted reply, and a value of false counts as accepted
  // too.
  reauthRequired_ = reply.reauthenticationRequired;
  transferRequired_ = reply.ownershipTransferRequired;
  if (reply.cleanupPending) cleanupPending_ = reply.cleanupPending;
  if (!reply.accepted()) {
    failure_ = AuthFailure::unavailable;
    co_return false;
  }
  // The account may have changed while the relay answered; the session held now belongs to someone
  // else and is left alone.
  if (!session_ || session_->userId != userId) co_return false;
  // `userId` is this coroutine's own copy and stays valid for removing the records after the
  // session is dropped. whileBusy() makes the announcement once this returns.
  setSession(std::nullopt);
  pendingEmail_.reset();
  if (services_.sessionStore) co_await alive(services_.sessionStore->clear());
  if (services_.removeAccountRecords) services_.removeAccountRecords(userId);
  co_await refreshPlatform();
  co_return true;
}

std::optional<std::string> signedInUserId(const AccountFlows* account) {
  if (account == nullptr) return std::nullopt;
  const std::optional<AuthSession>& session = account->authSession();
  if (!session || session->userId.empty()) return std::nullopt;
  return session->userId;
}

std::optional<std::string> signedInUserId(const ui::state::AppState* state,
                                          const AccountFlows* account) {
  if (state == nullptr || state->disposed()) return std::nullopt;
  return signedInUserId(account);
}

}  // namespace quendrile::account
