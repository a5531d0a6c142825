// The account side through the real application state (scripted native end and store) against a
// loopback backend: the account states, restoring and renewing the session, the account-change
// listeners, single-flight renewals, sign-out, deletion and the relay credential pushes.
#include "interface/state/account/account_flows.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "interface/native/apple_sign_in_channel.h"
#include "interface/native/json_values.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/state/tests/state_fixture.h"
#include "platform/credentials/fake/fake_credential_store.h"
#include "platform/shell/fake/fake_shell_services.h"

namespace quendrile::account {
namespace {

using channel::Value;
using native::testing::LoopbackModelServer;
using native::testing::modelRoute;
using native::testing::ModelRoute;
using ui::state::testing::kFixedNow;

// Query included, since the backend tells the grants apart by it and requestsTo() compares whole
// targets.
constexpr const char* kPassword = "/auth/v1/token?grant_type=password";
constexpr const char* kRefresh = "/auth/v1/token?grant_type=refresh_token";

// A backend sign-in answer. The refresh token is derived from the access token, so "a1" comes with
// "r-a1" and a test can tell which session a renewal used. The default of 3600 seconds is far
// above the 300 below which a session is renewed; tests that want a renewal pass 10 or 100.
QByteArray tokens(const std::string& user, const std::string& access,
                  const std::string& provider = "email", std::int64_t expiresIn = 3600) {
  return QByteArray::fromStdString(
      R"({"access_token":")" + access + R"(","refresh_token":"r-)" + access + R"(","expires_in":)" +
      std::to_string(expiresIn) + R"(,"user":{"id":")" + user +
      R"(","email":"ada@example.com","app_metadata":{"provider":")" + provider + R"("}}})");
}

class AccountFlowsTest : public ui::state::testing::StateFixture {
 protected:
  ~AccountFlowsTest() override {
    // Work still under way finishes while the account, its services and the state all exist.
    ui::state::testing::settle();
    flows.reset();
  }

  // The account over the loopback backend (or `base`), attached to a loaded state.
  AccountFlows& begin(bool configured = true, std::string base = {}) {
    // Tests of a backend that cannot be reached pass their own base; the relay address below stays
    // on the loopback server.
    if (base.empty()) base = server.url("");
    // Without configuration api and sessions stay null, and the account gets those null pointers
    // as its services.
    if (configured) {
      api = std::make_unique<AuthApi>(*AuthConfig::fromBuild(base, "anon", "https://site.example"),
                                      browser, clock);
      sessions = std::make_unique<SessionStore>(
          SessionStore::besideDatabase(folder.filePath(QStringLiteral("quendrile.db"))), secrets);
    }
    AccountServices services;
    services.authApi = api.get();
    services.sessionStore = sessions.get();
    // Null unless the test made the channel before calling begin().
    if (configured) services.appleSignIn = apple.get();
    services.relayBaseUrl = server.url("");
    // The hooks only leave a line in the log, so a test can check that they ran and with which id.
    services.syncLexicon = [this] { log->lines.push_back("hook:syncLexicon"); };
    services.removeAccountRecords = [this](const std::string& id) {
      log->lines.push_back("hook:removeAccountRecords " + id);
    };
    flows = std::make_unique<AccountFlows>(std::move(services), clock);
    ui::state::AppStateCompanions companions;
    // The state is made from the companions, so the account fills them before make() and is
    // attached once the state exists. The listener is added before loaded(), so that a change of
    // user during start-up is recorded too.
    flows->fillCompanions(companions);
    make(std::move(companions));
    flows->attach(*state);
    state->accountChanges().add(
        [this](const std::optional<std::string>& id) { changes.push_back(id.value_or("(none)")); });
    loaded();
    ui::state::testing::settle();
    return *flows;
  }

  // A session file (and its tokens) as an earlier run left it.
  void storedSession(std::int64_t secondsLeft, const std::string& user = "u1") {
    QFile file(folder.filePath(QStringLiteral("session.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(
        R"({"expires_at":)" + std::to_string(kFixedNow + secondsLeft) + R"(,"user_id":")" + user +
        R"(","email":"ada@example.com","provider":"google"})"));
    secrets.entries[SessionStore::secretKey] = R"({"access_token":"a0","refresh_token":"r0"})";
  }
  bool sessionFileExists() const {
    return QFile::exists(folder.filePath(QStringLiteral("session.json")));
  }
  std::size_t requestsTo(const std::string& target) const {
    std::size_t count = 0;
    // Adds 1 for an exact match and 0 otherwise. The count covers the server's whole life, so
    // tests that loop over cases compare it with an earlier one.
    for (const auto& request : server.received()) count += request.target == target;
    return count;
  }
  // The tokens of the recorded setPolish calls, oldest first; an empty one means that the
  // credential was taken back.
  std::vector<std::string> polishTokens() const {
    std::vector<std::string> seen;
    for (const Value& call : native.callsOf("setPolish"))
      seen.push_back(call.find("token")->asText());
    return seen;
  }

  LoopbackModelServer server;
  platform::fake::FakeUrlOpener browser;
  platform::fake::FakeCredentialStore secrets;
  std::unique_ptr<AuthApi> api;
  std::unique_ptr<SessionStore> sessions;
  std::unique_ptr<native::AppleSignInChannel> apple;
  // Declared after the services it holds raw pointers to, so it is destroyed before them.
  std::unique_ptr<AccountFlows> flows;
  // One entry per call of the account-change listener, with "(none)" for nobody signed in.
  std::vector<std::string> changes;
};

// One long walk through the states, where each step starts from what the one before left behind,
// so the order of the blocks matters.
TEST_F(AccountFlowsTest, TheAccountStatesMoveAsTheActionsSay) {
  AccountFlows& account = begin();
  EXPECT_EQ(account.authState(), "signedOut");

  // Refused before anything is sent: the failure stays for the screen.
  EXPECT_FALSE(await(account.authSignIn("not an address", "pw")).value.value());
  EXPECT_EQ(account.authFailure(), AuthFailure::invalidCredentials);
  EXPECT_FALSE(await(account.authSignUp("ada@example.com", "short")).value.value());
  EXPECT_EQ(account.authFailure(), AuthFailure::weakPassword);
  EXPECT_FALSE(account.authBusy());
  // Both refusals, the malformed address and the short password, were made locally.
  EXPECT_TRUE(server.received().empty());

  // Refused as unconfirmed: waiting for the trimmed address's confirmation.
  server.route(kPassword, modelRoute(400, R"({"error_code":"email_not_confirmed"})"));
  EXPECT_FALSE(await(account.authSignIn(" ada@example.com ", "pw")).value.value());
  EXPECT_EQ(account.authState(), "pendingVerification");
  EXPECT_EQ(account.authFailure(), AuthFailure::emailNotConfirmed);
  server.route("/auth/v1/resend", modelRoute(200, "{}"));
  EXPECT_TRUE(await(account.authResendConfirmation()).value.value());
  // The address was typed with a space on each side; the resend must carry it without them.
  EXPECT_EQ(native::valueFromJsonText(server.received().back().body.toStdString())
                .find("email")
                ->asText(),
            "ada@example.com");
  account.forgetPendingVerification();
  EXPECT_EQ(account.authState(), "signedOut");
  // With the pending address forgotten there is nothing to resend to.
  EXPECT_FALSE(await(account.authResendConfirmation()).value.value());

  // Sign-up needing confirmation, then one signed in at once (the pending address stays).
  server.route("/auth/v1/signup", modelRoute(200, R"({"id":"new"})"));
  EXPECT_TRUE(await(account.authSignUp("new@example.com ", "12345678")).value.value());
  EXPECT_EQ(account.authState(), "pendingVerification");
  server.route("/auth/v1/signup", modelRoute(200, tokens("u2", "a2")));
  EXPECT_TRUE(await(account.authSignUp("new@example.com", "12345678")).value.value());
  // A session takes precedence over a pending address, which is still there and shows again after
  // the sign-out below.
  EXPECT_EQ(account.authState(), "signedIn");
  EXPECT_EQ(account.pendingVerificationEmail(), "new@example.com");

  // Signing out keeps the pending address; a password sign-in clears it.
  await(account.authSignOut());
  EXPECT_EQ(account.authState(), "pendingVerification");
  server.route(kPassword, modelRoute(200, tokens("u1", "a1")));
  EXPECT_TRUE(await(account.authSignIn("ada@example.com", "pw")).value.value());
  EXPECT_EQ(account.authState(), "signedIn");
  EXPECT_FALSE(account.pendingVerificationEmail());
  EXPECT_FALSE(account.authFailure());
  EXPECT_FALSE(account.authBusy());
  EXPECT_TRUE(sessionFileExists());
  EXPECT_TRUE(state->readinessPart().capabilities().signedIn);
  EXPECT_EQ(state->account(), &account);

  await(account.authSignOut());
  EXPECT_EQ(account.authState(), "signedOut");
  EXPECT_FALSE(sessionFileExists());
  // The capability follows the account without a reload of the state.
  EXPECT_FALSE(state->readinessPart().capabilities().signedIn);
}

TEST_F(AccountFlowsTest, WithoutConfigurationTheStateIsNoneAndNothingRuns) {
  AccountFlows& account = begin(false);
  EXPECT_EQ(account.authState(), "none");
  EXPECT_FALSE(state->readinessPart().capabilities().accountPath);
  // Each action must answer false instead of reaching for the missing api.
  EXPECT_FALSE(await(account.authSignIn("ada@example.com", "pw")).value.value());
  EXPECT_FALSE(await(account.authSignInWithGoogle()).value.value());
  EXPECT_FALSE(await(account.authResetPassword("ada@example.com")).value.value());
  EXPECT_FALSE(account.authBusy());
  EXPECT_TRUE(server.received().empty());
}

TEST_F(AccountFlowsTest, StartUpRenewsASessionWithFewerThan300SecondsLeft) {
  struct Case {
    std::int64_t left;
    std::size_t refreshes;
  };
  // The two cases sit on either side of the limit: 299 renews once and ends with "a-new", 300
  // sends nothing and keeps the stored "a0".
  for (const Case& c : {Case{299, 1}, Case{300, 0}}) {
    SCOPED_TRACE(c.left);
    storedSession(c.left);
    server.route(kRefresh, modelRoute(200, tokens("u1", "a-new")));
    // The server outlives the cases, so only the difference counts.
    const std::size_t before = requestsTo(kRefresh);
    AccountFlows& account = begin();
    // The stored session is read asynchronously, so the test waits until it is there.
    ASSERT_TRUE(ui::state::testing::spinUntil([&] { return account.authSession().has_value(); }));
    // Shares the start-up renewal while it runs; a fresh session asks for none.
    await(account.refreshSessionIfStale());
    EXPECT_EQ(requestsTo(kRefresh) - before, c.refreshes);
    EXPECT_EQ(account.authState(), "signedIn");
    EXPECT_EQ(account.relayCredential(), c.refreshes ? "a-new" : "a0");
    // The account goes first, since the next begin() replaces the api and store it points to, and
    // then the state it was attached to.
    flows.reset();
    state.reset();
  }
}

// Only the 401 is the backend's word that the session is no longer valid. No reply, a 500 or a 429
// say nothing about it, so the user stays signed in and a later renewal can still succeed.
TEST_F(AccountFlowsTest, ARefusedRefreshDropsTheSessionAndAFailedOneKeepsIt) {
  struct Case {
    const char* name;
    std::optional<int> status;  // nothing: no reply
    bool kept;
  };
  for (const Case& c : {Case{"no reply", std::nullopt, true}, Case{"500", 500, true},
                        Case{"429", 429, true}, Case{"401", 401, false}}) {
    SCOPED_TRACE(c.name);
    // With 10 seconds left, start-up has to try a renewal in each case.
    storedSession(10);
    server.route(kRefresh, modelRoute(c.status.value_or(200), "{}"));
    const std::size_t before = server.received().size();
    // Without a status the base is an address where nobody answers, so the route above is never
    // asked and the server's count must not grow.
    AccountFlows& account =
        begin(true, c.status ? std::string() : std::string("http://127.0.0.1:1"));
    ASSERT_TRUE(ui::state::testing::spinUntil([&] { return account.authSession().has_value(); }));
    await(account.refreshSessionIfStale());  // the start-up renewal's end, shared
    EXPECT_EQ(server.received().size(), before + (c.status ? 1 : 0));
    EXPECT_EQ(account.authState(), c.kept ? "signedIn" : "signedOut");
    EXPECT_EQ(sessionFileExists(), c.kept);
    // File and secret go together: a dropped session must not leave its tokens in the credential
    // store.
    EXPECT_EQ(secrets.entries.count(SessionStore::secretKey), c.kept ? 1u : 0u);
    flows.reset();
    state.reset();
    secrets.calls.clear();
  }
}

TEST_F(AccountFlowsTest, ListenersHearAChangeOfUserOnceAndNeverASameAccountRenewal) {
  AccountFlows& account = begin();
  // 100 seconds are below the limit of 300, so the first refreshSessionIfStale() further down
  // sends a refresh.
  server.route(kPassword, modelRoute(200, tokens("u1", "a1", "email", 100)));
  await(account.authSignIn("ada@example.com", "pw"));
  EXPECT_EQ(changes, std::vector<std::string>{"u1"});

  // The session has 100 s left: the next sender renews it, for the same account.
  server.route(kRefresh, modelRoute(200, tokens("u1", "a1b")));
  await(account.refreshSessionIfStale());
  EXPECT_EQ(account.relayCredential(), "a1b");
  EXPECT_EQ(changes, std::vector<std::string>{"u1"});
  // Fresh now: no request at all.
  await(account.refreshSessionIfStale());
  EXPECT_EQ(requestsTo(kRefresh), 1u);

  // Signing in as u2 while u1 is still signed in is one change from u1 to u2, without a "(none)"
  // in between.
  server.route(kPassword, modelRoute(200, tokens("u2", "a2")));
  await(account.authSignIn("ada@example.com", "pw"));
  await(account.authSignOut());
  EXPECT_EQ(changes, (std::vector<std::string>{"u1", "u2", "(none)"}));
}

TEST_F(AccountFlowsTest, AFailedRenewalKeepsTheSessionUntilOneSucceeds) {
  AccountFlows& account = begin();
  server.route(kPassword, modelRoute(200, tokens("u1", "a1", "email", 10)));
  await(account.authSignIn("ada@example.com", "pw"));
  // Answers in turn: the first two attempts fail and leave "a1" in place, the third brings "a2".
  server.sequence(kRefresh, {modelRoute(500, "{}"), modelRoute(429, "{}"),
                             modelRoute(200, tokens("u1", "a2"))});
  for (const char* expected : {"a1", "a1", "a2"}) {
    await(account.refreshSessionIfStale());
    EXPECT_EQ(account.relayCredential(), expected);
    EXPECT_EQ(account.authState(), "signedIn");
  }
  // A failed attempt does not block the next one: each call sent its own request.
  EXPECT_EQ(requestsTo(kRefresh), 3u);
  // The third request still carries the refresh token of the first session, which the two failures
  // left untouched.
  const auto& last = server.received().back();
  EXPECT_EQ(native::valueFromJsonText(last.body.toStdString()).find("refresh_token")->asText(),
            "r-a1");
}

TEST_F(AccountFlowsTest, TwoRenewalsAtOnceSendOneRefresh) {
  AccountFlows& account = begin();
  server.route(kPassword, modelRoute(200, tokens("u1", "a1", "email", 10)));
  await(account.authSignIn("ada@example.com", "pw"));
  ModelRoute slow = modelRoute(200, tokens("u1", "a2"));
  slow.chunkSize = 16;  // the answer comes in pieces, so both callers wait on it
  server.route(kRefresh, slow);
  // Both are started before either is waited for, so the second call comes while the first renewal
  // is still open.
  auto first = native::testing::start(account.refreshSessionIfStale());
  auto second = native::testing::start(account.refreshSessionIfStale());
  ASSERT_TRUE(ui::state::testing::spinUntil([&] { return first->settled && second->settled; }));
  // A second request would present a refresh token that the first one has already used up.
  EXPECT_EQ(requestsTo(kRefresh), 1u);
  EXPECT_EQ(account.relayCredential(), "a2");
  // The rotated refresh token is the one the secret entry keeps.
  EXPECT_NE(secrets.entries.at(SessionStore::secretKey).find("r-a2"), std::string::npos);
}

TEST_F(AccountFlowsTest, SigningOutOfflineRemovesTheLocalSessionAtOnce) {
  // An hour is left, so no renewal runs at start-up and the sign-out is the only thing that meets
  // the dead address.
  storedSession(3600);
  AccountFlows& account = begin(true, "http://127.0.0.1:1");
  ASSERT_TRUE(ui::state::testing::spinUntil([&] { return account.authSession().has_value(); }));
  const auto out = await(account.authSignOut());
  // The backend cannot be told, yet this is neither an error for the caller nor a failure on the
  // screen.
  EXPECT_FALSE(out.error) << out.failure();
  EXPECT_EQ(account.authState(), "signedOut");
  EXPECT_FALSE(sessionFileExists());
  EXPECT_TRUE(secrets.entries.empty());
  EXPECT_FALSE(account.authFailure());
}

// Four steps on one account: sign in with Google, prove another account, be refused by the relay,
// be accepted. Until the last one the session must survive.
TEST_F(AccountFlowsTest, DeletionNeedsTheSameAccountAndTheRelaysAcceptance) {
  AccountFlows& account = begin();
  // Signed in with Google; the provider's new sign-in answers another account.
  server.route("/auth/v1/token?grant_type=pkce", modelRoute(200, tokens("u1", "a1", "google")));
  // Plays browser and backend at once: it takes the callback address out of the opened one, adds a
  // code and requests it, as a redirect would.
  browser.onOpen = [this](const std::string& address) {
    const QUrlQuery query{QUrl(QString::fromStdString(address))};
    QUrl callback(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    // The backend adds the code to the callback's own query, which carries the state.
    QUrlQuery back(callback);
    back.addQueryItem(QStringLiteral("code"), QStringLiteral("c1"));
    callback.setQuery(back);
    // The request goes on after this function returns, so the manager belongs to the state and not
    // to the function.
    auto* manager = new QNetworkAccessManager(state.get());
    manager->get(QNetworkRequest(callback));
  };
  ASSERT_TRUE(await(account.authSignInWithGoogle()).value.value());
  EXPECT_EQ(account.authSession()->provider, "google");

  server.route("/auth/v1/token?grant_type=pkce", modelRoute(200, tokens("other", "ax", "google")));
  EXPECT_FALSE(await(account.authDeleteAccountViaProvider()).value.value());
  EXPECT_EQ(account.authFailure(), AuthFailure::invalidCredentials);
  EXPECT_EQ(account.authState(), "signedIn");
  // The mismatch is found before the relay is asked, so nothing could have been deleted.
  EXPECT_EQ(requestsTo("/v1/account/delete"), 0u);

  // The relay asks for a fresh sign-in: refused, the session stays.
  server.route("/auth/v1/token?grant_type=pkce", modelRoute(200, tokens("u1", "a3", "google")));
  server.route("/v1/account/delete", modelRoute(403, R"({"error":"reauthentication_required"})"));
  EXPECT_FALSE(await(account.authDeleteAccountViaProvider()).value.value());
  EXPECT_TRUE(account.deletionReauthRequired());
  EXPECT_EQ(account.authFailure(), AuthFailure::unavailable);
  EXPECT_EQ(account.authState(), "signedIn");
  // The deletion is sent with the proving session's token, not with that of the session being
  // deleted.
  EXPECT_EQ(server.received().back().header("authorization"), "Bearer a3");

  // Accepted: signed out, file cleared, records hook called, the proving session never kept.
  server.route("/v1/account/delete", modelRoute(200, R"({"ok":true,"cleanup_pending":true})"));
  EXPECT_TRUE(await(account.authDeleteAccountViaProvider()).value.value());
  EXPECT_EQ(account.authState(), "signedOut");
  EXPECT_EQ(account.deletionCleanupPending(), true);
  EXPECT_FALSE(account.deletionReauthRequired());
  EXPECT_FALSE(sessionFileExists());
  // Called once over all the attempts, so the refused ones removed no records.
  EXPECT_EQ(log->only("hook:removeAccountRecords "), std::vector<std::string>{"u1"});
  EXPECT_FALSE(account.authBusy());
}

TEST_F(AccountFlowsTest, APasswordDeletionOfAnEmailAccountAndProviderDeletionRefused) {
  AccountFlows& account = begin();
  server.route(kPassword, modelRoute(200, tokens("u1", "a1")));
  await(account.authSignIn("ada@example.com", "pw"));
  // A busy state would notify the listeners, so an unchanged count shows that the refusal came
  // before one was set.
  const int before = notifications;
  EXPECT_FALSE(await(account.authDeleteAccountViaProvider()).value.value());
  EXPECT_EQ(notifications, before) << "no busy state for an e-mail account";

  // A password that fails the check stops the deletion; the relay's route is not even set up yet.
  server.route(kPassword, modelRoute(400, "{}"));
  EXPECT_FALSE(await(account.authDeleteAccount("wrong")).value.value());
  EXPECT_EQ(account.authFailure(), AuthFailure::invalidCredentials);
  // The same user id as the signed-in session, which makes the password a valid proof.
  server.route(kPassword, modelRoute(200, tokens("u1", "a9")));
  server.route("/v1/account/delete", modelRoute(200, R"({"ok":true,"cleanup_pending":false})"));
  EXPECT_TRUE(await(account.authDeleteAccount("pw")).value.value());
  EXPECT_EQ(account.authState(), "signedOut");
  EXPECT_EQ(account.deletionCleanupPending(), false);
}

TEST_F(AccountFlowsTest, AppleSignInSendsTheRawNonceTheChannelWasGiven) {
  // The sign-in service of the native side: available, and a token per request unless told.
  std::vector<std::string> nonces;
  // The handler captures this by reference, so assigning it later changes the answer to the next
  // request.
  channel::Reply signInReply = channel::Reply::success(Value("id-token-1"));
  channel::MethodChannel(messenger->shell(), native::AppleSignInChannel::channelName)
      .setMethodCallHandler([&](const channel::MethodCall& call, channel::Result result) {
        if (call.method == "available") {
          result(channel::Reply::success(Value(true)));
          return;
        }
        // Reached by every method other than "available"; the nonce is kept to be compared with
        // what the backend receives.
        nonces.push_back(call.arguments.find("nonce")->asText());
        result(signInReply);
      });
  // Made after the handler, so the availability question is answered, and before begin(), which
  // hands the channel to the account.
  apple = std::make_unique<native::AppleSignInChannel>(messenger->interface());
  AccountFlows& account = begin();
  // The channel answers asynchronously, so availability turns true only some time after start-up.
  ASSERT_TRUE(ui::state::testing::spinUntil([&] { return account.appleSignInAvailable(); }));

  server.route("/auth/v1/token?grant_type=id_token", modelRoute(200, tokens("ap1", "a1", "apple")));
  EXPECT_TRUE(await(account.authSignInWithApple()).value.value());
  EXPECT_EQ(account.authSession()->provider, "apple");
  ASSERT_EQ(nonces.size(), 1u);
  EXPECT_EQ(nonces[0].size(), 64u);
  const Value sent = native::valueFromJsonText(server.received().back().body.toStdString());
  // The backend must get the nonce exactly as the channel did, together with the token the channel
  // returned.
  EXPECT_EQ(sent.find("nonce")->asText(), nonces[0]);
  EXPECT_EQ(sent.find("id_token")->asText(), "id-token-1");
  await(account.authSignOut());

  // No token: no result and no failure; a platform error: unavailable.
  signInReply = channel::Reply::success();
  EXPECT_FALSE(await(account.authSignInWithApple()).value.value());
  EXPECT_FALSE(account.authFailure());
  signInReply = channel::Reply::error("apple_signin_failed");
  EXPECT_FALSE(await(account.authSignInWithApple()).value.value());
  EXPECT_EQ(account.authFailure(), AuthFailure::unavailable);
  EXPECT_FALSE(account.authBusy());
}

TEST_F(AccountFlowsTest, TheRelayCredentialIsPushedAfterSignInSignOutAndRenewal) {
  // Stored before begin(), so the state already loads in this mode.
  store.rows[std::string("processing_mode")] = std::string("polish");
  AccountFlows& account = begin();
  // Start-up may have made calls of its own; only those from here on are compared.
  native.clearCalls();
  // With 10 seconds left, the renewal below really sends a request and brings a new credential.
  server.route(kPassword, modelRoute(200, tokens("u1", "a1", "email", 10)));
  await(account.authSignIn("ada@example.com", "pw"));
  EXPECT_EQ(polishTokens(), std::vector<std::string>{"a1"});
  server.route(kRefresh, modelRoute(200, tokens("u1", "a2")));
  await(account.refreshSessionIfStale());
  // Lets a push that is still under way arrive before the calls are read.
  ui::state::testing::settle();
  EXPECT_EQ(polishTokens(), (std::vector<std::string>{"a1", "a2"}));
  await(account.authSignOut());
  // Signing out pushes an empty token, so the native side does not go on with "a2".
  EXPECT_EQ(polishTokens(), (std::vector<std::string>{"a1", "a2", ""}));
}

TEST_F(AccountFlowsTest, AFailedSessionWriteEndsBusyAndReachesTheCaller) {
  AccountFlows& account = begin();
  // The credential store refuses the tokens, so SessionStore::save() throws although the backend
  // accepted the password.
  secrets.writesFail = true;
  server.route(kPassword, modelRoute(200, tokens("u1", "a1")));
  const auto outcome = await(account.authSignIn("ada@example.com", "pw"));
  ASSERT_TRUE(outcome.error);
  // The error's text must not give away the access token.
  EXPECT_EQ(outcome.failure().find("a1\""), std::string::npos);
  // The busy state has to end on the throwing path too, or the screen would stay blocked.
  EXPECT_FALSE(account.authBusy());
}

}  // namespace
}  // namespace quendrile::account

namespace quendrile::account {
namespace {

// Checks both forms of signedInUserId on the same cases, the one that takes only the account and
// the one that also takes the state.
TEST_F(AccountFlowsTest, TheSignedInUserIdIsNoneUnlessASessionCarriesAnId) {
  struct Case {
    const char* name;
    std::optional<std::string> sessionUser;  // none: signed out
    bool withAccount;
    std::optional<std::string> expected;  // from both forms
  };
  // The first case has a session with an id, so its empty result comes from the missing account
  // alone; in the third, an empty id counts as nobody.
  const std::vector<Case> cases{
      {"no account side", "u1", false, std::nullopt},
      {"signed out", std::nullopt, true, std::nullopt},
      {"a session with an empty id", "", true, std::nullopt},
      {"signed in", "u1", true, "u1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No backend is needed, since the session is set directly.
    AccountFlows& account = begin(false);
    if (c.sessionUser) {
      AuthSession session;
      session.userId = *c.sessionUser;
      session.accessToken = "a";
      account.setSession(session);
    }
    // The account always exists here; passing null stands for a state without one.
    const AccountFlows* side = c.withAccount ? &account : nullptr;
    EXPECT_EQ(signedInUserId(side), c.expected);
    EXPECT_EQ(signedInUserId(state.get(), side), c.expected);
    flows.reset();
    state.reset();
  }
}

// The session never changes in this test, so the differing answers come from the state alone.
TEST_F(AccountFlowsTest, ADisposedOrMissingStateHasNoSignedInUserButTheAccountStillDoes) {
  AccountFlows& account = begin(false);
  AuthSession session;
  session.userId = "u1";
  account.setSession(session);
  EXPECT_EQ(signedInUserId(nullptr, &account), std::nullopt);
  state->dispose();
  // A disposed state counts like a missing one, although the object is still there to be asked.
  EXPECT_EQ(signedInUserId(state.get(), &account), std::nullopt);
  // The form without a state has nothing to check but the session, so it still gives the id.
  EXPECT_EQ(signedInUserId(&account), "u1");
}

TEST_F(AccountFlowsTest, ASignInAnswerWithoutAUserGivesASessionWithNoSignedInUser) {
  AccountFlows& account = begin();
  // Both tokens but no "user" object, so the sign-in succeeds and the session's user id is left
  // empty.
  server.route(kPassword, modelRoute(200, R"({"access_token":"a1","refresh_token":"r1"})"));
  EXPECT_TRUE(await(account.authSignIn("ada@example.com", "pw")).value.value());
  ASSERT_TRUE(account.authSession());
  EXPECT_EQ(account.authSession()->userId, "");
  // Callers that keep records per user must see nobody here, or they would file them under an
  // empty id.
  EXPECT_EQ(signedInUserId(&account), std::nullopt);
  EXPECT_EQ(signedInUserId(state.get(), &account), std::nullopt);
}

}  // namespace
}  // namespace quendrile::account
