// The Google sign-in with a browser double: the authorisation address, the loopback callback
// (a favicon request, an empty code, a head over 8 KiB, the wait's limit) and the PKCE
// exchange, with the callback port closed on every path.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>

#include "interface/native/json_values.h"
#include "interface/state/account/auth_api.h"
#include "interface/state/account/tests/account_test_support.h"

namespace quendrile::account {
namespace {

using namespace testing;

class GoogleSignInTest : public BackendFixture {
 protected:
  // The browser: each path in `visits` is requested on the callback's host and port, one
  // after the other; the statuses land in `statuses`.
  void browse(std::vector<std::string> visits) {
    browser.onOpen = [this, visits](const std::string& address) {
      const QUrl url(QString::fromStdString(address));
      const QUrlQuery query(url);
      redirect = QUrl(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
      challenge = query.queryItemValue(QStringLiteral("code_challenge")).toStdString();
      visit(visits, 0);
    };
  }
  void visit(std::vector<std::string> visits, std::size_t next) {
    if (next >= visits.size()) return;
    QUrl target = redirect;
    const QString pathAndQuery = QString::fromStdString(visits[next]);
    const qsizetype mark = pathAndQuery.indexOf(u'?');
    target.setPath(mark < 0 ? pathAndQuery : pathAndQuery.left(mark));
    target.setQuery(mark < 0 ? QString() : pathAndQuery.mid(mark + 1));
    QNetworkRequest request(target);
    if (visits[next] == "huge") {
      target.setPath(QStringLiteral("/callback"));
      target.setQuery(QStringLiteral("code=from-huge"));
      request.setUrl(target);
      request.setRawHeader("X-Filler", QByteArray(9000, 'f'));
    }
    QNetworkReply* reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, visits, next] {
      statuses.push_back(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
      bodies.push_back(reply->readAll());
      reply->deleteLater();
      visit(visits, next + 1);
    });
  }
  // Whether anything still accepts connections on the callback's port.
  bool portOpen() {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(redirect.port()));
    return probe.waitForConnected(1000);
  }

  QNetworkAccessManager network;
  QUrl redirect;
  std::string challenge;
  std::vector<int> statuses;
  std::vector<QByteArray> bodies;
};

TEST_F(GoogleSignInTest, TheCodeOfTheCallbackIsExchangedWithItsVerifier) {
  server.route("/auth/v1/token?grant_type=pkce", modelRoute(200, tokenAnswer("g1")));
  browse({"/favicon.ico", "/callback?code=abc", "/callback?code=late"});
  const auto outcome = run(api().signInWithGoogle());
  ASSERT_TRUE(outcome.value && *outcome.value) << outcome.failure();
  EXPECT_EQ(describe(**outcome.value), "session g1");

  ASSERT_EQ(browser.opened.size(), 1u);
  const QUrl authorize(QString::fromStdString(browser.opened[0]));
  EXPECT_EQ(authorize.path(), "/auth/v1/authorize");
  EXPECT_EQ(authorize.query(QUrl::FullyEncoded).toStdString(),
            "provider=google&redirect_to=http%3A%2F%2Flocalhost%3A" +
                std::to_string(redirect.port()) + "%2Fcallback&code_challenge=" + challenge +
                "&code_challenge_method=s256");
  EXPECT_EQ(redirect.host(), "localhost");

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
  const auto exchange = native::valueFromJsonText(server.received()[0].body.toStdString());
  EXPECT_EQ(exchange.find("auth_code")->asText(), "abc");
  EXPECT_EQ(PkcePair::s256Challenge(exchange.find("code_verifier")->asText()), challenge);
  EXPECT_FALSE(portOpen());
}

TEST_F(GoogleSignInTest, NoCodeGivesNoResultAndClosesThePort) {
  struct Case {
    const char* name;
    std::vector<std::string> visits;
  };
  AuthLimits limits;
  limits.callbackWait = std::chrono::milliseconds(400);
  for (const Case& c : {Case{"an empty code", {"/callback?code="}},
                        Case{"a provider error", {"/callback?error=access_denied"}},
                        Case{"the wait runs out", {"/favicon.ico"}},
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
