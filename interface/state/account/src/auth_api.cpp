/*
 * Talks to an authentication backend over HTTP: sign-in by password, identity token or browser,
 * session renewal, sign-up, account mail, sign-out and account deletion. Most calls build a JSON
 * body, hand it to post, and turn its optional reply into a result. The password, code and
 * identity token sign-ins share grant and signInOutcome, while refresh reads statuses by its own
 * rules; sessionFrom is where tokens are taken out of a reply. Tokens come in as arguments and go
 * back to the caller, so no session is kept here. The calls are coroutines, and what they need
 * after a wait is bound to locals beforehand.
 */
#include "interface/state/account/auth_api.h"

#include <QString>
#include <QStringDecoder>
#include <QUrlQuery>
#include <memory>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/state/account/loopback_callback.h"
#include "platform/network/safe_transport.h"

namespace quendrile::account {

namespace {

using Map = channel::Value::Map;

// Values handed to an awaited call are built in named locals first (GCC 12 coroutines).

const std::string* textAt(const Map& object, const char* key) {
  // The returned pointer looks into the given map, so that map has to outlive it. A missing key
  // and a value of another type both give null.
  const auto found = object.find(key);
  return found != object.end() && found->second.isText() ? &found->second.asText() : nullptr;
}

const Map& objectAt(const Map& object, const char* key) {
  // A shared empty map stands in for a missing or mistyped object, so nested lookups such as user,
  // then app_metadata, can be chained without checks and simply find nothing at the end.
  static const Map none;
  const auto found = object.find(key);
  return found != object.end() && found->second.isMap() ? found->second.asMap() : none;
}

std::optional<std::int64_t> integerAt(const Map& object, const char* key) {
  const auto found = object.find(key);
  // A value of another type counts as missing, so a lifetime sent as the text "600" is ignored and
  // the caller's fallback applies.
  if (found == object.end() || !found->second.isInt()) return std::nullopt;
  return found->second.asInt();
}

// The body as an object: empty for an empty body, a body that is not JSON or not an object.
// Nothing when it is not UTF-8.
std::optional<Map> bodyObject(const QByteArray& bytes) {
  // Decoding serves only as a check here: the text is dropped, and the parser below reads the
  // original bytes.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString decoded = utf8.decode(bytes);
  if (utf8.hasError()) return std::nullopt;
  try {
    channel::Value value = native::valueFromJsonText(std::string_view(bytes.data(), bytes.size()));
    // A parse error or a non-object falls through to the empty map, so the caller still gets the
    // HTTP status. A 502 with an HTML page, for instance, arrives as status 502 with no fields.
    if (value.isMap()) return std::move(value.asMap());
  } catch (const std::exception&) {
  }
  return Map{};
}

// Password length counts UTF-16 code units.
qsizetype utf16Length(const std::string& text) { return QString::fromStdString(text).size(); }

}  // namespace

// Trailing slashes are stripped because request paths start with one: a base ending in "//" would
// otherwise yield "///auth". Without a base address or key, or with an address that isSafeAddress
// turns down, there is no configuration. The website address may be empty, and then mail requests
// carry no redirect.
std::optional<AuthConfig> AuthConfig::fromBuild(std::string baseUrl, std::string apiKey,
                                                std::string websiteBaseUrl) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  if (baseUrl.empty() || apiKey.empty()) return std::nullopt;
  const QUrl parsed(QString::fromStdString(baseUrl), QUrl::StrictMode);
  if (!platform::isSafeAddress(parsed)) return std::nullopt;
  while (!websiteBaseUrl.empty() && websiteBaseUrl.back() == '/') websiteBaseUrl.pop_back();
  return AuthConfig{std::move(baseUrl), std::move(apiKey), std::move(websiteBaseUrl)};
}

AuthApi::AuthApi(AuthConfig config, platform::UrlOpener& browser, const dispatch::Clock& clock,
                 AuthLimits limits)
    : config_(std::move(config)), browser_(browser), clock_(clock), limits_(limits) {}

// Sends one JSON request and returns status and body for whatever status comes back, so callers
// must check it. Nothing is returned when no answer came or the body was not UTF-8. The bearer and
// redirect pointers are read before the wait and not after it. No member is read after the wait
// either.
QCoro::Task<std::optional<AuthApi::HttpReply>> AuthApi::post(const char* path, Map body,
                                                             const std::string* bearer,
                                                             const std::string* redirect) const {
  cloud::CloudRequest request;
  request.url = QUrl(QString::fromStdString(config_.baseUrl + path));
  if (redirect) {
    // The value is percent-encoded before it is added, so characters such as "&" or "#" inside the
    // redirect cannot end the parameter early. Setting the query replaces the one in the path, so
    // a path that already carries grant_type has to come without a redirect.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("redirect_to"),
                       QString::fromStdString(*redirect).toUtf8().toPercentEncoding());
    request.url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  }
  const QByteArray key = QByteArray::fromStdString(config_.apiKey);
  // Without a user token the API key doubles as the bearer. Of the calls that go through here,
  // sign-out is the one that passes a token.
  request.headers = {
      {"content-type", "application/json; charset=utf-8"},
      {"apikey", key},
      {"authorization", "Bearer " + (bearer ? QByteArray::fromStdString(*bearer) : key)},
  };
  request.body = QByteArray::fromStdString(native::toJsonText(channel::Value(std::move(body))));
  const cloud::CloudHttp http(limits_.backend);
  cloud::CloudReply reply = co_await http.send(std::move(request));
  if (!reply.answered()) co_return std::nullopt;
  std::optional<Map> object = bodyObject(reply.body);
  if (!object) co_return std::nullopt;
  co_return HttpReply{reply.status, std::move(*object)};
}

std::optional<AuthSession> AuthApi::sessionFrom(const Map& body, const dispatch::Clock& clock) {
  const std::string* access = textAt(body, "access_token");
  const std::string* refresh = textAt(body, "refresh_token");
  // Both tokens are required; the user fields further down are optional and keep their defaults
  // when absent.
  if (!access || !refresh) return std::nullopt;
  const Map& user = objectAt(body, "user");
  const Map& metadata = objectAt(user, "app_metadata");
  AuthSession session;
  session.accessToken = *access;
  session.refreshToken = *refresh;
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count();
  // Expiry is kept as absolute seconds since the epoch. An expires_at from the server wins;
  // otherwise it is counted from the local clock. With now at 1000, an expires_in of 600 gives
  // 1600, and neither field gives 4600.
  if (const auto at = integerAt(body, "expires_at")) {
    session.expiresAt = *at;
  } else {
    session.expiresAt = now + integerAt(body, "expires_in").value_or(3600);
  }
  if (const std::string* id = textAt(user, "id")) session.userId = *id;
  if (const std::string* email = textAt(user, "email")) session.email = *email;
  if (const std::string* provider = textAt(metadata, "provider")) session.provider = *provider;
  return session;
}

// Picks the failure from most to least specific: status 429, then a known error code, then the
// status alone. A 422 with "weak_password" becomes weakPassword, a 422 with an unknown code
// becomes invalidCredentials, and a 500 with no known code becomes unavailable.
AuthFailure AuthApi::mapError(int status, const Map& body) {
  std::string code;
  // A textual error_code takes precedence over code, which is consulted only when the first is
  // missing or not text.
  if (const std::string* text = textAt(body, "error_code")) {
    code = *text;
  } else if (const auto found = body.find("code"); found != body.end()) {
    code = native::placeholderText(found->second);
  }
  if (status == 429) return AuthFailure::rateLimited;
  if (code == "over_email_send_rate_limit") return AuthFailure::rateLimited;
  if (code == "email_not_confirmed") return AuthFailure::emailNotConfirmed;
  if (code == "weak_password") return AuthFailure::weakPassword;
  if (code == "validation_failed") return AuthFailure::invalidEmail;
  if (status == 400 || status == 401 || status == 403 || status == 422) {
    return AuthFailure::invalidCredentials;
  }
  return AuthFailure::unavailable;
}

AuthResult<AuthSession> AuthApi::signInOutcome(const std::optional<HttpReply>& reply,
                                               const dispatch::Clock& clock) {
  using Result = AuthResult<AuthSession>;
  if (!reply) return Result::failed(AuthFailure::unavailable);
  if (reply->status != 200) return Result::failed(mapError(reply->status, reply->body));
  std::optional<AuthSession> session = sessionFrom(reply->body, clock);
  // A 200 that lacks either token is reported as unavailable, not as bad credentials, since the
  // server did not refuse the user.
  if (!session) return Result::failed(AuthFailure::unavailable);
  return Result::success(std::move(*session));
}

// Statuses below 500 other than 429 count as success, so the caller sees no difference between a
// 404 and a 200.
AuthDone AuthApi::mailOutcome(const std::optional<HttpReply>& reply) {
  if (!reply || reply->status >= 500) return AuthDone::failed(AuthFailure::unavailable);
  if (reply->status == 429) return AuthDone::failed(AuthFailure::rateLimited);
  return AuthDone::success({});
}

// The path must start with a slash, because the configured base has had its trailing ones removed.
// Nothing is returned without a website, and callers then pass a null redirect to post.
std::optional<std::string> AuthApi::websitePage(const char* path) const {
  if (config_.websiteBaseUrl.empty()) return std::nullopt;
  return config_.websiteBaseUrl + path;
}

// Does not use mapError, because invalidCredentials costs the user the session here. A 422, which
// mapError would turn into invalidCredentials by default, comes out as unavailable.
QCoro::Task<AuthResult<AuthSession>> AuthApi::refresh(std::string refreshToken) const {
  using Result = AuthResult<AuthSession>;
  Map body{{"refresh_token", channel::Value(std::move(refreshToken))}};
  // Bound before the wait so that handling the reply does not read a member. The clock itself has
  // to last until then.
  const dispatch::Clock& clock = clock_;
  std::optional<HttpReply> reply =
      co_await post("/auth/v1/token?grant_type=refresh_token", std::move(body), nullptr, nullptr);
  if (!reply) co_return Result::failed(AuthFailure::unavailable);
  if (reply->status == 200) {
    std::optional<AuthSession> session = sessionFrom(reply->body, clock);
    if (!session) co_return Result::failed(AuthFailure::unavailable);
    co_return Result::success(std::move(*session));
  }
  // Only a refusal drops the session; a server hiccup keeps it.
  if (reply->status == 400 || reply->status == 401 || reply->status == 403) {
    co_return Result::failed(AuthFailure::invalidCredentials);
  }
  if (reply->status == 429) co_return Result::failed(AuthFailure::rateLimited);
  co_return Result::failed(AuthFailure::unavailable);
}

QCoro::Task<AuthResult<AuthSession>> AuthApi::signIn(std::string email,
                                                     std::string password) const {
  // The address is trimmed but the password is sent exactly as typed, since spaces may belong to
  // it. Input that cannot succeed fails here without a request.
  const std::string address = trimmed(email);
  if (!looksLikeEmail(address) || password.empty()) {
    co_return AuthResult<AuthSession>::failed(AuthFailure::invalidCredentials);
  }
  Map body{{"email", channel::Value(address)}, {"password", channel::Value(std::move(password))}};
  AuthResult<AuthSession> result =
      co_await grant("/auth/v1/token?grant_type=password", std::move(body));
  co_return result;
}

// Common tail of the sign-ins that trade a credential for a session. The path already holds its
// grant_type query, hence the null redirect.
QCoro::Task<AuthResult<AuthSession>> AuthApi::grant(const char* path, Map body) const {
  const dispatch::Clock& clock = clock_;
  std::optional<HttpReply> reply = co_await post(path, std::move(body), nullptr, nullptr);
  co_return signInOutcome(reply, clock);
}

// The verifier must be the one whose challenge went into the authorize address; the server
// compares the two before it issues tokens.
QCoro::Task<AuthResult<AuthSession>> AuthApi::exchangePkce(std::string code,
                                                           std::string verifier) const {
  Map body{{"auth_code", channel::Value(std::move(code))},
           {"code_verifier", channel::Value(std::move(verifier))}};
  AuthResult<AuthSession> result =
      co_await grant("/auth/v1/token?grant_type=pkce", std::move(body));
  co_return result;
}

QCoro::Task<AuthResult<AuthSession>> AuthApi::signInWithIdToken(std::string idToken,
                                                                std::string nonce) const {
  Map body{{"provider", channel::Value("apple")},
           {"id_token", channel::Value(std::move(idToken))},
           {"nonce", channel::Value(std::move(nonce))}};
  AuthResult<AuthSession> result =
      co_await grant("/auth/v1/token?grant_type=id_token", std::move(body));
  co_return result;
}

QCoro::Task<AuthResult<SignUpOutcome>> AuthApi::signUp(std::string email,
                                                       std::string password) const {
  using Result = AuthResult<SignUpOutcome>;
  const std::string address = trimmed(email);
  if (!looksLikeEmail(address)) co_return Result::failed(AuthFailure::invalidEmail);
  // Four emoji outside the basic plane count as eight units and pass, while seven plain letters
  // fail without a request.
  if (utf16Length(password) < 8) co_return Result::failed(AuthFailure::weakPassword);
  const dispatch::Clock& clock = clock_;
  Map body{{"email", channel::Value(address)}, {"password", channel::Value(std::move(password))}};
  // The local owns the string that post receives by pointer, so it has to stay in scope across the
  // call. The same holds for the other mail requests.
  std::optional<std::string> redirect = websitePage("/account/confirmed/");
  std::optional<HttpReply> reply =
      co_await post("/auth/v1/signup", std::move(body), nullptr, redirect ? &*redirect : nullptr);
  if (!reply) co_return Result::failed(AuthFailure::unavailable);
  if (reply->status != 200) co_return Result::failed(mapError(reply->status, reply->body));
  // Success may hold an empty session: a 200 without tokens means the sign-up was accepted but the
  // user is not signed in yet.
  co_return Result::success(SignUpOutcome{sessionFrom(reply->body, clock)});
}

QCoro::Task<AuthDone> AuthApi::resetPassword(std::string email) const {
  const std::string address = trimmed(email);
  if (!looksLikeEmail(address)) co_return AuthDone::failed(AuthFailure::invalidEmail);
  Map body{{"email", channel::Value(address)}};
  std::optional<std::string> redirect = websitePage("/account/reset/");
  std::optional<HttpReply> reply =
      co_await post("/auth/v1/recover", std::move(body), nullptr, redirect ? &*redirect : nullptr);
  // Unlike signUp, this does not go through mapError, so a refusal such as 400 is not passed on as
  // a failure.
  co_return mailOutcome(reply);
}

QCoro::Task<AuthDone> AuthApi::resendConfirmation(std::string email) const {
  // The type tells the server which mail to repeat; the redirect is the same page that signUp
  // names.
  Map body{{"type", channel::Value("signup")}, {"email", channel::Value(trimmed(email))}};
  std::optional<std::string> redirect = websitePage("/account/confirmed/");
  std::optional<HttpReply> reply =
      co_await post("/auth/v1/resend", std::move(body), nullptr, redirect ? &*redirect : nullptr);
  co_return mailOutcome(reply);
}

QCoro::Task<> AuthApi::signOut(std::string accessToken) const {
  Map empty;
  // The reply is dropped, so the caller cannot tell from the return whether the server ended the
  // session. The token is a parameter held by this coroutine, which keeps the pointer valid during
  // the call.
  co_await post("/auth/v1/logout", std::move(empty), &accessToken, nullptr);
}

// Only the challenge goes into the address; the verifier stays with the caller until the exchange.
// The method name "s256" has to match how PkcePair derives the challenge.
QUrl AuthApi::authorizeUrl(const std::string& challenge, const std::string& redirect) const {
  QUrl url(QString::fromStdString(config_.baseUrl + "/auth/v1/authorize"));
  QUrlQuery query;
  // Encoding first leaves plain ASCII, so the Latin-1 conversion loses nothing and the ":" and "/"
  // of the redirect stay inside its value.
  const auto item = [&](const char* name, const std::string& value) {
    query.addQueryItem(QString::fromLatin1(name),
                       QString::fromLatin1(QByteArray::fromStdString(value).toPercentEncoding()));
  };
  item("provider", "google");
  item("redirect_to", redirect);
  item("code_challenge", challenge);
  item("code_challenge_method", "s256");
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

// Has three kinds of ending besides a session: a failed result, nothing when the wait ends without
// a code, and a thrown AccountError when the browser does not open. Callers have to handle each.
QCoro::Task<std::optional<AuthResult<AuthSession>>> AuthApi::signInWithGoogle() const {
  // A copy for the exchange after the wait: this client may be gone by then.
  const AuthApi client = *this;
  const PkcePair pkce = PkcePair::generate();
  // Owned by this call: closed when it ends, whichever way.
  auto callback = std::make_unique<LoopbackCallback>(limits_.callback);
  // The listener has to be up before the address is built, because its own redirect address is
  // part of it and the browser may come back at once.
  if (!callback->listening()) {
    co_return AuthResult<AuthSession>::failed(AuthFailure::unavailable);
  }
  const QUrl address = authorizeUrl(pkce.challenge, callback->redirectAddress());
  if (!browser_.open(address.toString(QUrl::FullyEncoded).toStdString())) {
    callback->close();
    throw AccountError("browser_open_failed");
  }
  std::optional<std::string> code = co_await callback->code();
  // Closed as soon as the wait is over, so the listener does not stay open during the token
  // request.
  callback->close();
  if (!code) co_return std::nullopt;
  std::string verifier = pkce.verifier;
  AuthResult<AuthSession> result =
      co_await client.exchangePkce(std::move(*code), std::move(verifier));
  co_return result;
}

// Takes a complete address, not a path under the configured base, and sends the user's token
// without the API key, so it does not go through post. It also has its own limits. When no
// readable answer comes, the reply keeps its default values.
QCoro::Task<AccountDeletionReply> AuthApi::requestAccountDeletion(std::string address,
                                                                  std::string accessToken) const {
  cloud::CloudRequest request;
  request.url = QUrl(QString::fromStdString(address), QUrl::StrictMode);
  request.headers = {{"content-type", "application/json; charset=utf-8"},
                     {"authorization", "Bearer " + QByteArray::fromStdString(accessToken)}};
  request.body = "{}";
  const cloud::CloudHttp http(limits_.deletion);
  cloud::CloudReply reply = co_await http.send(std::move(request));
  AccountDeletionReply answer;
  if (!reply.answered()) co_return answer;
  std::optional<Map> object = bodyObject(reply.body);
  if (!object) co_return answer;
  const Map& body = *object;
  const auto ok = body.find("ok");
  const auto cleanup = body.find("cleanup_pending");
  // Success needs status 200, ok as a true boolean and cleanup_pending as a boolean. A 200 with ok
  // but no cleanup_pending therefore falls through to the error fields and leaves cleanupPending
  // at its default.
  if (reply.status == 200 && ok != body.end() && ok->second.isBool() && ok->second.asBool() &&
      cleanup != body.end() && cleanup->second.isBool()) {
    answer.cleanupPending = cleanup->second.asBool();
    co_return answer;
  }
  const std::string* error = textAt(body, "error");
  answer.reauthenticationRequired = error && *error == "reauthentication_required";
  answer.ownershipTransferRequired = error && *error == "transfer_ownership_required";
  co_return answer;
}

}  // namespace quendrile::account
