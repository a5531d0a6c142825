// The hosted account client against a loopback backend: the operations and their outcomes, the
// error mapping, session parsing, the checks made before sending, the limits of a request and
// the relay's account deletion.
#include "interface/state/account/auth_api.h"

#include <gtest/gtest.h>

#include <functional>

#include "interface/native/json_values.h"
#include "interface/state/account/tests/account_test_support.h"

namespace quendrile::account {
namespace {

using namespace testing;
using Map = channel::Value::Map;

// Drives the account client over real HTTP against the loopback server and checks both sides: the
// outcome the caller gets and the request the server received. Table tests set a route for a row,
// run one operation until it settles and compare. The server's list of received requests grows
// through a test, so checks compare counts before and after or look at the last entry. A second
// call of `api()` destroys the client of the first, so a reference kept from the first call must
// not be used after it. The plain tests at the sides cover error mapping, PKCE pairs and the
// stored session form without a server.
class AuthApiTest : public BackendFixture {};

TEST_F(AuthApiTest, EachOperationSendsItsRequestAndReadsItsAnswer) {
  using Op = std::function<std::string(AuthApi&)>;
  struct Case {
    const char* name;
    std::string target;
    ModelRoute answer;
    Op op;
    std::string outcome;
    // Both sides are parsed before they are compared, so spacing and escaping in the sent text do
    // not matter, but a missing or extra field does.
    std::string body;  // the JSON the backend received
  };
  // Generic, because sign-in tasks end in a session result and mail tasks in a result without a
  // value; overload resolution picks the matching `describe`. A task without a value becomes a
  // text that matches no row, instead of an empty optional being read.
  const auto session = [](auto task) {
    auto outcome = run(std::move(task));
    return outcome.value ? describe(*outcome.value) : "did not settle";
  };
  const Case cases[] = {
      {"password sign-in", "/auth/v1/token?grant_type=password", modelRoute(200, tokenAnswer("u1")),
       [&](AuthApi& a) { return session(a.signIn(" ada@example.com ", "secret")); }, "session u1",
       R"({"email":"ada@example.com","password":"secret"})"},
      {"password sign-in refused", "/auth/v1/token?grant_type=password",
       modelRoute(400, R"({"error_code":"invalid_credentials"})"),
       [&](AuthApi& a) { return session(a.signIn("ada@example.com", "wrong")); },
       "failure invalidCredentials", R"({"email":"ada@example.com","password":"wrong"})"},
      {"sign-in without refresh token", "/auth/v1/token?grant_type=password",
       modelRoute(200, R"({"access_token":"a"})"),
       [&](AuthApi& a) { return session(a.signIn("ada@example.com", "secret")); },
       "failure unavailable", R"({"email":"ada@example.com","password":"secret"})"},
      {"pkce exchange", "/auth/v1/token?grant_type=pkce", modelRoute(200, tokenAnswer("u2")),
       [&](AuthApi& a) { return session(a.exchangePkce("code-1", "verifier-1")); }, "session u2",
       R"({"auth_code":"code-1","code_verifier":"verifier-1"})"},
      {"identity token", "/auth/v1/token?grant_type=id_token", modelRoute(200, tokenAnswer("u3")),
       [&](AuthApi& a) { return session(a.signInWithIdToken("idt", "raw-nonce")); }, "session u3",
       R"({"id_token":"idt","nonce":"raw-nonce","provider":"apple"})"},
      {"sign-up signed in at once",
       "/auth/v1/signup?redirect_to=https%3A%2F%2Fsite.example%2Faccount%2Fconfirmed%2F",
       modelRoute(200, tokenAnswer("u4")),
       [&](AuthApi& a) {
         // A sign-up result has its own type without a `describe`, so these rows spell it out.
         // Here the answer holds tokens, so the success carries a session and the user id can be
         // read from it.
         auto r = run(a.signUp("new@example.com", "12345678")).value.value();
         return r.failure          ? "failure"
                : r.value->session ? "signed in " + r.value->session->userId
                                   : "pending";
       },
       "signed in u4", R"({"email":"new@example.com","password":"12345678"})"},
      {"sign-up to confirm",
       "/auth/v1/signup?redirect_to=https%3A%2F%2Fsite.example%2Faccount%2Fconfirmed%2F",
       modelRoute(200, R"({"id":"u5"})"),
       [&](AuthApi& a) {
         // The answer is only a user id without tokens. That still counts as success, with an
         // empty `session`, and must not be confused with a failure: the account waits for its
         // confirmation.
         auto r = run(a.signUp("new@example.com", "12345678")).value.value();
         return r.failure ? "failure" : r.value->session ? "signed in" : "pending";
       },
       "pending", R"({"email":"new@example.com","password":"12345678"})"},
      {"sign-up weak per server",
       "/auth/v1/signup?redirect_to=https%3A%2F%2Fsite.example%2Faccount%2Fconfirmed%2F",
       modelRoute(422, R"({"error_code":"weak_password"})"),
       [&](AuthApi& a) {
         // The password has eight characters and so passes the client's own check; the failure can
         // only come from the server's 422 and its error code.
         auto r = run(a.signUp("new@example.com", "12345678")).value.value();
         return r.failure ? "failure " + std::string(names::of(*r.failure)) : "ok";
       },
       "failure weakPassword", R"({"email":"new@example.com","password":"12345678"})"},
      {"password reset",
       "/auth/v1/recover?redirect_to=https%3A%2F%2Fsite.example%2Faccount%2Freset%2F",
       modelRoute(400, "{}"),
       [&](AuthApi& a) { return session(a.resetPassword("ada@example.com")); }, "sent",
       R"({"email":"ada@example.com"})"},
      {"confirmation mail",
       "/auth/v1/resend?redirect_to=https%3A%2F%2Fsite.example%2Faccount%2Fconfirmed%2F",
       modelRoute(200, "{}"),
       [&](AuthApi& a) { return session(a.resendConfirmation(" ada@example.com")); }, "sent",
       R"({"email":"ada@example.com","type":"signup"})"},
  };
  AuthApi& client = api();
  for (const Case& c : cases) {
    server.route(c.target, c.answer);
    // Taken before the operation because earlier rows have already left requests in the list.
    const std::size_t before = server.received().size();
    EXPECT_EQ(c.op(client), c.outcome) << c.name;
    // Exactly one request per operation, so a silent retry would fail here. It is an assertion
    // that stops the test because `back()` on an empty list is undefined.
    ASSERT_EQ(server.received().size(), before + 1) << c.name;
    const auto& request = server.received().back();
    EXPECT_EQ(request.method, "POST") << c.name;
    EXPECT_EQ(request.target, c.target) << c.name;
    EXPECT_EQ(request.header("apikey"), "anon-key") << c.name;
    // Without a signed-in user the public key fills both headers; sign-out puts the user's access
    // token in the bearer header instead.
    EXPECT_EQ(request.header("authorization"), "Bearer anon-key") << c.name;
    EXPECT_EQ(request.header("content-type"), "application/json; charset=utf-8") << c.name;
    EXPECT_EQ(native::valueFromJsonText(request.body.toStdString()),
              native::valueFromJsonText(c.body))
        << c.name << ": " << request.body.toStdString();
  }
}

TEST_F(AuthApiTest, SignOutCarriesTheAccessTokenAsBearer) {
  server.route("/auth/v1/logout", modelRoute(204, ""));
  // The outcome is not examined; what matters is the request. The 204 answer has no body, while
  // the request still sends an empty JSON object.
  run(api().signOut("access-9"));
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].header("authorization"), "Bearer access-9");
  EXPECT_EQ(server.received()[0].header("apikey"), "anon-key");
  EXPECT_EQ(server.received()[0].body, "{}");
}

// Order decides when a reply fits several rules. Status 429 comes first, so it wins over
// `email_not_confirmed`. Next come the error codes, then the bare status. A code that is not text
// is skipped: with `error_code` 7 the text in `code` is used, and `code` 400 leaves only the
// status, which gives invalid credentials.
TEST(AuthApiMapError, FirstMatchingRuleWins) {
  struct Case {
    int status;
    const char* body;
    AuthFailure failure;
  };
  const Case cases[] = {
      {429, R"({"error_code":"email_not_confirmed"})", AuthFailure::rateLimited},
      {400, R"({"error_code":"over_email_send_rate_limit"})", AuthFailure::rateLimited},
      {400, R"({"error_code":"email_not_confirmed"})", AuthFailure::emailNotConfirmed},
      {422, R"({"error_code":"weak_password"})", AuthFailure::weakPassword},
      {422, R"({"code":"validation_failed"})", AuthFailure::invalidEmail},
      {400, R"({"error_code":7,"code":"weak_password"})", AuthFailure::weakPassword},
      {400, R"({"code":400})", AuthFailure::invalidCredentials},
      {401, "{}", AuthFailure::invalidCredentials},
      {403, "{}", AuthFailure::invalidCredentials},
      {422, "{}", AuthFailure::invalidCredentials},
      {500, "{}", AuthFailure::unavailable},
      {404, "{}", AuthFailure::unavailable},
  };
  for (const Case& c : cases) {
    const auto body = native::valueFromJsonText(c.body).asMap();
    EXPECT_EQ(AuthApi::mapError(c.status, body), c.failure) << c.status << " " << c.body;
  }
}

// The fixed clock makes relative expiry exact: `expires_in` 60 gives 1772704800 + 60 = 1772704860.
// An absolute `expires_at` is taken as it is, even 42, which lies far in the past. A missing user
// leaves the id and email empty, and a missing provider becomes "email".
TEST_F(AuthApiTest, ASessionIsReadFromTheAnswerWithItsDefaults) {
  struct Case {
    const char* name;
    const char* answer;
    std::optional<AuthSession> session;
  };
  // The tokens are fixed to "a" and "r" because the accepted answers below carry these two; the
  // remaining arguments follow the member order of the session.
  const auto make = [](std::int64_t expires, std::string id, std::string email,
                       std::string provider) {
    return AuthSession{"a", "r", expires, std::move(id), std::move(email), std::move(provider)};
  };
  const Case cases[] = {
      {"expires_at wins", R"({"access_token":"a","refresh_token":"r","expires_at":42,"expires_in":5,
          "user":{"id":"u","email":"e@x.io","app_metadata":{"provider":"google"}}})",
       make(42, "u", "e@x.io", "google")},
      {"expires_in from now", R"({"access_token":"a","refresh_token":"r","expires_in":60})",
       make(kNow + 60, "", "", "email")},
      {"an hour when neither", R"({"access_token":"a","refresh_token":"r","user":{"id":"u"}})",
       make(kNow + 3600, "u", "", "email")},
      {"no refresh token", R"({"access_token":"a","expires_in":60})", std::nullopt},
      {"a token that is no text", R"({"access_token":"a","refresh_token":5})", std::nullopt},
  };
  AuthApi& client = api();
  for (const Case& c : cases) {
    server.route("/auth/v1/token?grant_type=pkce", modelRoute(200, c.answer));
    const auto result = run(client.exchangePkce("c", "v")).value.value();
    if (c.session) {
      ASSERT_TRUE(result.value) << c.name;
      EXPECT_EQ(*result.value, *c.session) << c.name;
    } else {
      // An answer without two usable text tokens is an unusable reply, not a refusal, so it must
      // not be reported as invalid credentials.
      EXPECT_EQ(result.failure, AuthFailure::unavailable) << c.name;
    }
  }
}

TEST_F(AuthApiTest, InputIsCheckedBeforeAnythingIsSent) {
  AuthApi& client = api();
  // Seven UTF-16 units: three emoji of two units each and one letter.
  const std::string sevenUnits = "\U0001F600\U0001F600\U0001F600a";
  // Eight UTF-16 units, but four code points and 16 UTF-8 bytes. The seven-unit string also has
  // four code points and takes 13 bytes, so counting code points would refuse both and counting
  // bytes would accept both. Only UTF-16 units separate them at the limit of eight.
  const std::string eightUnits = "\U0001F600\U0001F600\U0001F600\U0001F600";
  const auto signUp = [&](const std::string& email, const std::string& password) {
    const auto r = run(client.signUp(email, password)).value.value();
    return r.failure ? std::string(names::of(*r.failure)) : std::string("sent");
  };
  EXPECT_EQ(signUp("not an email", "12345678"), "invalidEmail");
  // An at sign alone is not enough: the domain here has no dot.
  EXPECT_EQ(signUp("a@b", "12345678"), "invalidEmail");
  EXPECT_EQ(signUp("a@b.io", sevenUnits), "weakPassword");
  // Sign-in reports a malformed address and an empty password as wrong credentials, whereas
  // sign-up and reset name the address as the problem.
  EXPECT_EQ(describe(run(client.signIn("a b@c.io", "x")).value.value()),
            "failure invalidCredentials");
  EXPECT_EQ(describe(run(client.signIn("a@c.io", "")).value.value()), "failure invalidCredentials");
  EXPECT_EQ(describe(run(client.resetPassword("nobody")).value.value()), "failure invalidEmail");
  // Must stay ahead of the accepted sign-up below, which does reach the server.
  EXPECT_TRUE(server.received().empty());

  // Eight units pass although they are four characters.
  server.route("/auth/v1/signup", modelRoute(200, "{}"));
  // The surrounding spaces are trimmed before the address is checked; a space inside it, as in the
  // sign-in above, is refused.
  EXPECT_EQ(signUp(" a@b.io ", eightUnits), "sent");
  EXPECT_EQ(server.received().size(), 1u);
}

// Statuses 400, 401 and 403 mean the refresh token was refused. Rate limits, server errors,
// redirects and unreadable answers give other failures, so a caller can tell a dead session from a
// passing problem. A 200 without a new refresh token belongs to the second group as well.
TEST_F(AuthApiTest, ARefreshDropsTheSessionOnlyWhenRefused) {
  struct Case {
    int status;
    QByteArray body;
    std::string outcome;
  };
  const Case cases[] = {
      {200, tokenAnswer("u1", "a2", "r2"), "session u1"},
      {200, R"({"access_token":"a2"})", "failure unavailable"},
      {400, "{}", "failure invalidCredentials"},
      {401, "{}", "failure invalidCredentials"},
      {403, "{}", "failure invalidCredentials"},
      {429, "{}", "failure rateLimited"},
      {500, "{}", "failure unavailable"},
      {503, "not json", "failure unavailable"},
      {404, "{}", "failure unavailable"},
      {302, "{}", "failure unavailable"},
  };
  AuthApi& client = api();
  for (const Case& c : cases) {
    server.route("/auth/v1/token?grant_type=refresh_token", modelRoute(c.status, c.body));
    EXPECT_EQ(describe(run(client.refresh("r1")).value.value()), c.outcome) << c.status;
  }
  EXPECT_EQ(native::valueFromJsonText(server.received().back().body.toStdString()),
            native::valueFromJsonText(R"({"refresh_token":"r1"})"));
  // This replaces the fixture's client, so `client` dangles from here on. The new one points at a
  // port that was just released, and a failed connection must read as unavailable, not as a
  // refusal.
  AuthApi& offline = api({}, closedAddress());
  EXPECT_EQ(describe(run(offline.refresh("r1")).value.value()), "failure unavailable");
}

// A 400 or 422 still counts as sent, so the caller cannot tell from the outcome that the server
// rejected the address. Only 429 and the 5xx statuses come through as failures.
TEST_F(AuthApiTest, MailIsSentUnlessRateLimitedOrTheServerFailed) {
  struct Case {
    int status;
    std::string outcome;
  };
  AuthApi& client = api();
  for (const Case& c :
       {Case{200, "sent"}, Case{400, "sent"}, Case{422, "sent"}, Case{429, "failure rateLimited"},
        Case{500, "failure unavailable"}, Case{503, "failure unavailable"}}) {
    server.route("/auth/v1/recover", modelRoute(c.status, "{}"));
    server.route("/auth/v1/resend", modelRoute(c.status, "{}"));
    EXPECT_EQ(describe(run(client.resetPassword("a@b.io")).value.value()), c.outcome) << c.status;
    EXPECT_EQ(describe(run(client.resendConfirmation("a@b.io")).value.value()), c.outcome)
        << c.status;
  }
  AuthApi& offline = api({}, closedAddress());
  EXPECT_EQ(describe(run(offline.resetPassword("a@b.io")).value.value()), "failure unavailable");
}

TEST_F(AuthApiTest, AStallEndsAtTheDeadlineAndABodyOverTheCapIsNoReply) {
  AuthLimits limits;
  // Short enough to keep the test quick; the stalled answer would be a valid session if it arrived
  // whole, so the failure comes from the deadline.
  limits.backend.deadline = std::chrono::milliseconds(300);
  limits.backend.bodyCap = 2000;
  AuthApi& client = api(limits);
  ModelRoute stalled = modelRoute(200, tokenAnswer("u1"));
  stalled.stallAfter = 5;
  server.route("/auth/v1/token?grant_type=password", stalled);
  EXPECT_EQ(describe(run(client.signIn("a@b.io", "pw")).value.value()), "failure unavailable");

  QByteArray large = tokenAnswer("u1");
  // Position 1 is just after the opening brace, so the text stays valid JSON with one extra field.
  // The 2000 filler bytes use up the cap alone, and the rest of the answer pushes the body over
  // it.
  large.insert(1, R"("pad":")" + QByteArray(2000, 'x') + R"(",)");
  server.route("/auth/v1/token?grant_type=password", modelRoute(200, large));
  EXPECT_EQ(describe(run(client.signIn("a@b.io", "pw")).value.value()), "failure unavailable");
}

TEST_F(AuthApiTest, ConfigurationNeedsAnAddressAKeyAndASafeTransport) {
  EXPECT_FALSE(AuthConfig::fromBuild("", "key", ""));
  EXPECT_FALSE(AuthConfig::fromBuild("https://auth.example", "", ""));
  EXPECT_FALSE(AuthConfig::fromBuild("http://auth.example", "key", ""));
  EXPECT_FALSE(AuthConfig::fromBuild("http://127.0.0.2:9", "key", ""));
  const auto config = AuthConfig::fromBuild("https://auth.example/", "key", "https://site/");
  ASSERT_TRUE(config);
  // The trailing slash is dropped from both addresses, so a path starting with a slash can follow
  // without doubling it.
  EXPECT_EQ(config->baseUrl, "https://auth.example");
  EXPECT_EQ(config->websiteBaseUrl, "https://site");
}

// A deletion answer padded with spaces to exactly `size` bytes.
QByteArray padded(const std::string& json, qsizetype size) {
  QByteArray body = QByteArray::fromStdString(json);
  // `size` must not be smaller than the JSON. Trailing spaces are legal JSON whitespace, so the
  // padding changes the length and not the meaning.
  body.append(QByteArray(size - body.size(), ' '));
  return body;
}

TEST_F(AuthApiTest, DeletionReadsTheRelayAnswerWithinItsLimits) {
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    // In order: whether cleanup is pending, whether the user must sign in again, whether ownership
    // must be transferred first. An unset first field with both flags false, written `{}`, means
    // no usable answer, which differs from a first field of false: accepted and finished.
    AccountDeletionReply reply;
  };
  const Case cases[] = {
      {"accepted, cleanup running",
       200,
       R"({"ok":true,"cleanup_pending":true})",
       {true, false, false}},
      {"accepted, done", 200, R"({"ok":true,"cleanup_pending":false})", {false, false, false}},
      {"ok without cleanup_pending", 200, R"({"ok":true})", {}},
      {"re-authentication",
       403,
       R"({"error":"reauthentication_required"})",
       {std::nullopt, true, false}},
      {"ownership transfer",
       409,
       R"({"error":"transfer_ownership_required"})",
       {std::nullopt, false, true}},
      {"16,384 bytes",
       200,
       padded(R"({"ok":true,"cleanup_pending":true})", 16384),
       {true, false, false}},
      {"16,385 bytes", 200, padded(R"({"ok":true,"cleanup_pending":true})", 16385), {}},
      {"not an object", 200, "[true]", {}},
      {"not JSON", 200, "<html>", {}},
      {"a server failure", 500, R"({"ok":true,"cleanup_pending":true})", {}},
  };
  AuthApi& client = api();
  for (const Case& c : cases) {
    server.route("/v1/account/delete", modelRoute(c.status, c.body));
    // The relay's full address is passed in, separate from the base address of the client. The cap
    // is inclusive: 16,384 bytes are read, one more gives the empty reply.
    const AccountDeletionReply reply =
        run(client.requestAccountDeletion(server.url("/v1/account/delete"), "access-7"))
            .value.value();
    EXPECT_EQ(reply, c.reply) << c.name;
  }
  const auto& request = server.received().back();
  EXPECT_EQ(request.header("authorization"), "Bearer access-7");
  EXPECT_EQ(request.body, "{}");

  ModelRoute stalled = modelRoute(200, R"({"ok":true,"cleanup_pending":true})");
  stalled.stallAfter = 3;
  server.route("/v1/account/delete", stalled);
  AuthLimits limits;
  // Deletion has a deadline of its own, apart from the `backend` limits used for sign-in. The
  // stalled answer would report pending cleanup if complete, so an empty reply shows that a
  // partial body is not used.
  limits.deletion.deadline = std::chrono::milliseconds(300);
  EXPECT_EQ(
      run(api(limits).requestAccountDeletion(server.url("/v1/account/delete"), "t")).value.value(),
      AccountDeletionReply{});
}

TEST(Pkce, TheChallengeOfTheKnownVerifierAndFreshPairs) {
  // The S256 example of RFC 7636, appendix B.
  EXPECT_EQ(PkcePair::s256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const PkcePair one = PkcePair::generate();
  const PkcePair two = PkcePair::generate();
  EXPECT_EQ(one.verifier.size(), 64u);
  EXPECT_NE(one.verifier, two.verifier);
  // `npos` means no character outside the set was found, so the verifier can travel without
  // escaping.
  EXPECT_EQ(one.verifier.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
            std::string::npos);
  // Ties the two halves of one pair together; the exchange works only if the challenge was derived
  // from that same verifier.
  EXPECT_EQ(one.challenge, PkcePair::s256Challenge(one.verifier));
}

TEST(AuthSessionFile, TheFileFormNeverCarriesTokens) {
  const AuthSession session{"a", "r", 99, "u", "e@x.io", "apple"};
  const Map json = session.toJson();
  // The sum is zero only when neither key is present.
  EXPECT_EQ(json.count("access_token") + json.count("refresh_token"), 0u);
  Map withTokens = json;
  // Reading needs the tokens put back under these keys; with them the round trip restores the
  // equal session, so the other fields survive `toJson`.
  withTokens["access_token"] = channel::Value("a");
  withTokens["refresh_token"] = channel::Value("r");
  EXPECT_EQ(AuthSession::fromJson(withTokens), session);
  // An expiry given as text is rejected, not converted to a number, and the whole session is then
  // absent.
  withTokens["expires_at"] = channel::Value("99");
  EXPECT_FALSE(AuthSession::fromJson(withTokens));
  EXPECT_EQ(failureText(AuthFailure::emailNotConfirmed), "AuthFailure.emailNotConfirmed");
  EXPECT_EQ(failureCopy(AuthFailure::invalidCredentials).key, "auth_err_invalid");
  EXPECT_EQ(failureCopy(AuthFailure::unavailable).key, "auth_err_unavailable");
  EXPECT_EQ(failureCopy(AuthFailure::weakPassword).english, "Use at least 8 characters.");
}

}  // namespace
}  // namespace quendrile::account
