// A report's road from the application state through the account side to the loopback backend:
// whether the settings offer it, the signed-out and signed-in rows, the trimmed message, a
// stale session renewed first, and no configuration.
#include "interface/state/feedback/feedback_sending.h"

#include <gtest/gtest.h>

#include "interface/native/json_values.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/state/tests/state_fixture.h"
#include "platform/credentials/fake/fake_credential_store.h"
#include "platform/shell/fake/fake_shell_services.h"

namespace quendrile::feedback {
namespace {

using channel::Value;
using native::testing::LoopbackModelServer;
using native::testing::modelRoute;

// reports() compares the whole request target with this text, so a report sent with a query string
// would not be counted.
constexpr const char* kTable = "/rest/v1/app_feedback";
constexpr const char* kPassword = "/auth/v1/token?grant_type=password";
constexpr const char* kRefresh = "/auth/v1/token?grant_type=refresh_token";

// Builds the answer for both sign-in and renewal. The refresh token follows from the access token:
// access-2 comes with r-access-2. The arguments go into the JSON unescaped, so they must not
// contain quotes or backslashes.
QByteArray tokens(const std::string& user, const std::string& access, std::int64_t expiresIn) {
  return QByteArray::fromStdString(
      R"({"access_token":")" + access + R"(","refresh_token":"r-)" + access + R"(","expires_in":)" +
      std::to_string(expiresIn) + R"(,"user":{"id":")" + user +
      R"(","email":"ada@example.com","app_metadata":{"provider":"email"}}})");
}

class FeedbackSendingTest : public ui::state::testing::StateFixture {
 protected:
  // The state lives in the base fixture and would outlast this class's members, so it is dropped
  // here by hand, before the flows that filled its companions and were attached to it.
  ~FeedbackSendingTest() override {
    ui::state::testing::settle();
    state.reset();
    flows.reset();
  }

  // A loaded state whose account side is configured (or not) over the loopback backend.
  ui::state::AppState& begin(bool configured) {
    // Without a configuration api and sessions stay null, and the flows are built over those null
    // services.
    if (configured) {
      api = std::make_unique<account::AuthApi>(
          *account::AuthConfig::fromBuild(server.url(""), "anon", "https://site.example"), browser,
          clock);
      sessions = std::make_unique<account::SessionStore>(
          account::SessionStore::besideDatabase(folder.filePath(QStringLiteral("quendrile.db"))),
          secrets);
    }
    account::AccountServices services;
    services.authApi = api.get();
    services.sessionStore = sessions.get();
    flows = std::make_unique<account::AccountFlows>(std::move(services), clock);
    ui::state::AppStateCompanions companions;
    // The companions must be complete before make() takes them, and attach() needs the state that
    // make() creates, so these steps keep their order.
    flows->fillCompanions(companions);
    if (configured) fillFeedbackCompanion(companions, *flows, {server.url(""), "anon"});
    make(std::move(companions));
    flows->attach(*state);
    loaded();
    ui::state::testing::settle();
    return *state;
  }
  Value row(std::size_t index) const {
    return native::valueFromJsonText(server.received().at(index).body.toStdString());
  }
  // Picks the feedback posts out of everything received, so sign-in and renewal requests do not
  // disturb the counts. The pointers lead into the server's own list, so take them after the last
  // request.
  std::vector<const native::testing::ReceivedRequest*> reports() const {
    std::vector<const native::testing::ReceivedRequest*> found;
    for (const auto& request : server.received()) {
      if (request.target == kTable) found.push_back(&request);
    }
    return found;
  }

  // Members are destroyed from the bottom up: the flows, session store and API go before the
  // secrets, browser and server they work with.
  LoopbackModelServer server;
  platform::fake::FakeUrlOpener browser;
  platform::fake::FakeCredentialStore secrets;
  std::unique_ptr<account::AuthApi> api;
  std::unique_ptr<account::SessionStore> sessions;
  std::unique_ptr<account::AccountFlows> flows;
};

TEST_F(FeedbackSendingTest, SignedOutTheReportCarriesTheKeyAndNoSubject) {
  ui::state::AppState& app = begin(true);
  // A configured account side is enough for the offer; nobody is signed in here.
  EXPECT_TRUE(app.readinessPart().showsFeedbackSurface());
  server.route(kTable, modelRoute(201, ""));
  EXPECT_TRUE(await(app.readinessPart().sendFeedback(FeedbackKind::idea, "  Dark mode, please \n"))
                  .value.value());
  const auto sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  // With no session, the configured key also serves as the bearer token.
  EXPECT_EQ(sent[0]->header("authorization"), "Bearer anon");
  const Value report = native::valueFromJsonText(sent[0]->body.toStdString());
  EXPECT_EQ(report.find("message")->asText(), "Dark mode, please");
  EXPECT_EQ(report.find("type")->asText(), "idea");
  EXPECT_EQ(report.find("language")->asText(), "en");
  // The member is present with a null value rather than left out.
  EXPECT_TRUE(report.find("subject_id")->isNull());
  EXPECT_EQ(report.find("app_version")->asText(), std::string(QUENDRILE_APP_VERSION));
}

TEST_F(FeedbackSendingTest, SignedInTheReportCarriesTheRenewedTokenAndTheUserId) {
  ui::state::AppState& app = begin(true);
  // A session that expires within the renewal window: the report waits for the renewal.
  server.route(kPassword, modelRoute(200, tokens("user-1", "access-1", 100)));
  ASSERT_TRUE(await(flows->authSignIn("ada@example.com", "pw")).value.value());
  // The first token lasts only 100 seconds and the refresh route is set only now, so access-2 in
  // the report shows that the renewal finished before the report went out.
  server.route(kRefresh, modelRoute(200, tokens("user-1", "access-2", 3600)));
  server.route(kTable, modelRoute(201, ""));
  EXPECT_TRUE(await(app.readinessPart().sendFeedback(FeedbackKind::bug, "It froze")).value.value());
  const auto sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->header("authorization"), "Bearer access-2");
  // The apikey header keeps the configured key even when the bearer token is the user's own.
  EXPECT_EQ(sent[0]->header("apikey"), "anon");
  const Value report = native::valueFromJsonText(sent[0]->body.toStdString());
  EXPECT_EQ(report.find("subject_id")->asText(), "user-1");
}

TEST_F(FeedbackSendingTest, ARefusalOrABlankMessageAnswersFalse) {
  ui::state::AppState& app = begin(true);
  server.route(kTable, modelRoute(401, R"({"code":"42501"})"));
  EXPECT_FALSE(await(app.readinessPart().sendFeedback(FeedbackKind::bug, "refused")).value.value());
  // Trimming leaves nothing of this message, so it is answered without a request.
  EXPECT_FALSE(await(app.readinessPart().sendFeedback(FeedbackKind::bug, " \n ")).value.value());
  // One request for two calls: the refused report was not repeated and the blank one never left.
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(FeedbackSendingTest, WithoutAnAccountConfigurationNothingIsOfferedOrSent) {
  ui::state::AppState& app = begin(false);
  // Shows that the offer is missing for want of a configuration, not because of the platform.
  EXPECT_TRUE(app.readinessPart().isDesktop());
  EXPECT_FALSE(app.readinessPart().showsFeedbackSurface());
  EXPECT_FALSE(
      await(app.readinessPart().sendFeedback(FeedbackKind::bug, "anyone there?")).value.value());
  // Looks at everything received, not just reports(), so a stray account call would fail the test
  // too.
  EXPECT_TRUE(server.received().empty());
}

}  // namespace
}  // namespace quendrile::feedback
