// The Google sign-in with a browser double: the authorisation address, the loopback callback
// (only a request with this sign-in's state counts: a favicon request, requests without the
// state, with another state or without a code, a slow client, a crowd of idle connections,
// a head over 8 KiB, the wait's limit) and the PKCE exchange, with the callback port closed on
// every path.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <memory>
#include <set>

#include "interface/native/json_values.h"
#include "interface/state/account/auth_api.h"
#include "interface/state/account/tests/account_test_support.h"

namespace quendrile::account {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class GoogleSignInTest : public BackendFixture {
 protected:
  // The browser: before its visits, `before` runs with the callback's port; then each path in
  // `visits` ("{state}" stands for the state the sign-in sent) is requested on the callback's
  // host and port, one after the other; the statuses land in `statuses`.
  void browse(std::vector<std::string> visits, std::function<void(quint16)> before = {}) {
    browser.onOpen = [this, visits, before](const std::string& address) {
      ++browsing;
      const QUrl url(QString::fromStdString(address));
      const QUrlQuery query(url);
      redirect = QUrl(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
      state = QUrlQuery(redirect).queryItemValue(QStringLiteral("state")).toStdString();
      challenge = query.queryItemValue(QStringLiteral("code_challenge")).toStdString();
      if (before) before(static_cast<quint16>(redirect.port()));
      visit(visits, 0);
    };
  }
  void visit(std::vector<std::string> visits, std::size_t next) {
    if (next >= visits.size()) return;
    std::string pathAndQuery = visits[next];
    for (std::size_t at; (at = pathAndQuery.find("{state}")) != std::string::npos;) {
      pathAndQuery.replace(at, 7, state);
    }
    QUrl target = redirect;
    const QString text = QString::fromStdString(pathAndQuery);
    const qsizetype mark = text.indexOf(u'?');
    target.setPath(mark < 0 ? text : text.left(mark));
    target.setQuery(mark < 0 ? QString() : text.mid(mark + 1));
    QNetworkRequest request(target);
    if (visits[next] == "huge") {
      target.setPath(QStringLiteral("/callback"));
      target.setQuery(QString::fromStdString("state=" + state + "&code=from-huge"));
      request.setUrl(target);
      request.setRawHeader("X-Filler", QByteArray(9000, 'f'));
    }
    QNetworkReply* reply = network.get(request);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [this, reply, visits, next, session = browsing] {
          reply->deleteLater();
          // A page read after its sign-in ended belongs to no later one.
          if (session != browsing) return;
          statuses.push_back(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
          bodies.push_back(reply->readAll());
          visit(visits, next + 1);
        });
  }
  // Whether anything still accepts connections on the callback's port.
  bool portOpen() {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(redirect.port()));
    return probe.waitForConnected(1000);
  }
  // The code of the last exchange request, or "" when none was sent.
  std::string exchangedCode() {
    if (server.received().empty()) return "";
    return native::valueFromJsonText(server.received().back().body.toStdString())
        .find("auth_code")
        ->asText();
  }

  QNetworkAccessManager network;
  int browsing = 0;  // counts the sign-ins the browser was sent to
  QUrl redirect;
  std::string state;
  std::string challenge;
  std::vector<int> statuses;
  std::vector<QByteArray> bodies;
};

TEST_F(GoogleSignInTest, TheCodeOfTheCallbackIsExchangedWithItsVerifier) {
  server.route("/auth/v1/token?grant_type=pkce", modelRoute(200, tokenAnswer("g1")));
  browse({"/favicon.ico", "/callback?state={state}&code=abc", "/callback?state={state}&code=late"});
  const auto outcome = run(api().signInWithGoogle());
  ASSERT_TRUE(outcome.value && *outcome.value) << outcome.failure();
  EXPECT_EQ(describe(**outcome.value), "session g1");

  ASSERT_EQ(browser.opened.size(), 1u);
  const QUrl authorize(QString::fromStdString(browser.opened[0]));
  EXPECT_EQ(authorize.path(), "/auth/v1/authorize");
  EXPECT_EQ(authorize.query(QUrl::FullyEncoded).toStdString(),
            "provider=google&redirect_to=http%3A%2F%2Flocalhost%3A" +
                std::to_string(redirect.port()) + "%2Fcallback%3Fstate%3D" + state +
                "&code_challenge=" + challenge + "&code_challenge_method=s256");
  EXPECT_EQ(redirect.host(), "localhost");
  // 32 random bytes in base64url.
  EXPECT_EQ(state.size(), 43u);
  EXPECT_EQ(
      state.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);

  // The sign-in may end before the browser has read the whole page of its callback.
  const QDeadlineTimer pageRead(5000);
  while (statuses.size() < 2 && !pageRead.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], 404);
  EXPECT_EQ(statuses[1], 200);
  EXPECT_TRUE(
      bodies[1].contains("Done \xE2\x80\x94 you can close this window and return to Quendrile."));
  EXPECT_TRUE(bodies[1].contains("<title>Quendrile</title>"));

  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(exchangedCode(), "abc");
  const auto exchange = native::valueFromJsonText(server.received()[0].body.toStdString());
  EXPECT_EQ(PkcePair::s256Challenge(exchange.find("code_verifier")->asText()), challenge);
  EXPECT_FALSE(portOpen());
}

TEST_F(GoogleSignInTest, EachSignInSendsAStateOfItsOwn) {
  AuthLimits limits;
  limits.callback.wait = 100ms;
  std::set<std::string> states;
  for (int i = 0; i < 3; ++i) {
    browse({});
    run(api(limits).signInWithGoogle());
    states.insert(state);
  }
  EXPECT_EQ(states.size(), 3u);
}

// Requests that only the browser this sign-in sent could make are the ones that count: each
// case's requests come first, then the real callback, and only its code is exchanged.
TEST_F(GoogleSignInTest, OnlyTheCallbackWithThisSignInsStateEndsTheWait) {
  struct Case {
    const char* name;
    std::vector<std::string> visits;
  };
  const std::string real = "/callback?state={state}&code=good";
  server.route("/auth/v1/token?grant_type=pkce", modelRoute(200, tokenAnswer("g2")));
  for (const Case& c : {
           Case{"no state", {"/callback?code=evil"}},
           Case{"no state and no code", {"/callback"}},
           Case{"an empty state", {"/callback?state=&code=evil"}},
           Case{"another state",
                {"/callback?state=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA&code=evil"}},
           Case{"the state with more after it", {"/callback?state={state}x&code=evil"}},
           Case{"no code", {"/callback?state={state}"}},
           Case{"an empty code", {"/callback?state={state}&code="}},
           Case{"an error without the state", {"/callback?error=access_denied"}},
       }) {
    SCOPED_TRACE(c.name);
    const std::size_t exchangesBefore = server.received().size();
    statuses.clear();
    std::vector<std::string> visits = c.visits;
    visits.push_back(real);
    browse(visits);
    const auto outcome = run(api().signInWithGoogle());
    ASSERT_TRUE(outcome.value && *outcome.value) << outcome.failure();
    EXPECT_EQ(describe(**outcome.value), "session g2");
    EXPECT_EQ(server.received().size(), exchangesBefore + 1);
    EXPECT_EQ(exchangedCode(), "good");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses[0], 400);
    EXPECT_FALSE(portOpen());
  }
}

TEST_F(GoogleSignInTest, NoCodeGivesNoResultAndClosesThePort) {
  struct Case {
    const char* name;
    std::vector<std::string> visits;
  };
  AuthLimits limits;
  limits.callback.wait = 400ms;
  for (const Case& c :
       {Case{"the provider's error", {"/callback?state={state}&error=access_denied"}},
        Case{"the wait runs out", {"/favicon.ico"}},
        Case{"only requests without the state", {"/callback?code=evil", "/callback"}},
        Case{"a head over 8 KiB, then nothing", {"huge"}}}) {
    statuses.clear();
    browse(c.visits);
    const auto outcome = run(api(limits).signInWithGoogle());
    ASSERT_TRUE(outcome.value) << c.name << ": " << outcome.failure();
    EXPECT_FALSE(outcome.value->has_value()) << c.name;
    EXPECT_FALSE(portOpen()) << c.name;
  }
  EXPECT_TRUE(server.received().empty());
}

TEST_F(GoogleSignInTest, ASlowClientIsCutOffAndTheBrowserStillSignsIn) {
  server.route("/auth/v1/token?grant_type=pkce", modelRoute(200, tokenAnswer("g3")));
  AuthLimits limits;
  limits.callback.readDeadline = 300ms;
  auto slow = std::make_shared<QTcpSocket>();
  QDeadlineTimer closedBy;
  bool cutOff = false;
  browse({}, [&](quint16 port) {
    slow->connectToHost(QHostAddress::LocalHost, port);
    slow->waitForConnected(1000);
    // Half a request line with this state and a code, and then nothing more.
    slow->write(QByteArray::fromStdString("GET /callback?state=" + state + "&code=slow HT"));
    slow->flush();
    QObject::connect(slow.get(), &QTcpSocket::disconnected, [&] { cutOff = true; });
    // The browser arrives after the slow client's deadline.
    QTimer::singleShot(900ms, [this] { visit({"/callback?state={state}&code=good"}, 0); });
  });
  const auto outcome = run(api(limits).signInWithGoogle());
  ASSERT_TRUE(outcome.value && *outcome.value) << outcome.failure();
  EXPECT_EQ(describe(**outcome.value), "session g3");
  EXPECT_EQ(exchangedCode(), "good");
  EXPECT_TRUE(cutOff);
}

TEST_F(GoogleSignInTest, ACrowdOfIdleConnectionsDoesNotKeepTheBrowserOut) {
  server.route("/auth/v1/token?grant_type=pkce", modelRoute(200, tokenAnswer("g4")));
  AuthLimits limits;
  limits.callback.connections = 8;
  std::vector<std::unique_ptr<QTcpSocket>> crowd;
  browse({}, [&](quint16 port) {
    // Five times the cap, all connected before the browser comes, none of them sending.
    for (int i = 0; i < 40; ++i) {
      crowd.push_back(std::make_unique<QTcpSocket>());
      crowd.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    QTimer::singleShot(500ms, [this] { visit({"/callback?state={state}&code=good"}, 0); });
  });
  const auto outcome = run(api(limits).signInWithGoogle());
  ASSERT_TRUE(outcome.value && *outcome.value) << outcome.failure();
  EXPECT_EQ(exchangedCode(), "good");
  // The server kept at most its cap of them open.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  int open = 0;
  for (auto& socket : crowd) open += socket->state() == QAbstractSocket::ConnectedState;
  EXPECT_LE(open, 8);
}

TEST_F(GoogleSignInTest, ABrowserThatDoesNotOpenFailsAfterClosingThePort) {
  browser.succeeds = false;
  const auto outcome = run(api().signInWithGoogle());
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.failure().find("browser_open_failed") != std::string::npos, true)
      << outcome.failure();
  const QUrl authorize(QString::fromStdString(browser.opened.at(0)));
  redirect =
      QUrl(QUrlQuery(authorize).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
  EXPECT_FALSE(portOpen());
}

}  // namespace
}  // namespace quendrile::account
