// The Google sign-in with the desktop's real opener on a test X server: a stand-in `xdg-open` on
// PATH plays the browser (it asks the backend's authorisation address and follows its redirect
// to the loopback callback), and the code that arrives there is exchanged for a session.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QUrlQuery>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "interface/native/json_values.h"
#include "interface/state/account/auth_api.h"
#include "interface/state/account/tests/account_test_support.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/shell/linux/qt_shell_services.h"

namespace quendrile::account {
namespace {

namespace fs = std::filesystem;
using native::testing::ReceivedRequest;

class BrowserSignInTest : public platform::testing::XvfbTest<BrowserSignInTest> {
 public:
  static constexpr const char* displayName = "browser-sign-in";
};

// An `xdg-open` that fetches the address it is given and follows redirects, as a browser would.
fs::path standInOpener(const fs::path& folder) {
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  const fs::path script = bin / "xdg-open";
  std::ofstream(script)
      << "#!/bin/sh\n"
         "echo \"$1\" >> \"$(dirname \"$0\")/opened.log\"\n"
         "exec curl --silent --location --max-time 20 --output /dev/null \"$1\"\n";
  fs::permissions(script, fs::perms::owner_all);
  return bin;
}

TEST_F(BrowserSignInTest, TheRealOpenerLeadsTheBrowserToTheCallback) {
  const fs::path bin = standInOpener(xvfb->folder());
  const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);
  setenv("DISPLAY", xvfb->name().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Only the stand-in may answer: no desktop session that would pick another browser.
  unsetenv("XDG_CURRENT_DESKTOP");
  unsetenv("DESKTOP_SESSION");
  unsetenv("BROWSER");
  unsetenv("DEFAULT_BROWSER");
  int argc = 1;
  char name[] = "interface_account_browser_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  testing::LoopbackModelServer backend;
  // The backend's authorisation page sends the browser on to the callback with a code added to
  // the callback's own query, which carries the sign-in's state.
  backend.respond("/auth/v1/authorize", [](const ReceivedRequest& request) {
    const QUrl asked(QStringLiteral("http://localhost") + QString::fromStdString(request.target));
    QUrl callback(
        QUrlQuery(asked).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    QUrlQuery query(callback);
    query.addQueryItem(QStringLiteral("code"), QStringLiteral("from-browser"));
    callback.setQuery(query);
    testing::ModelRoute redirect = testing::modelRoute(302, "");
    redirect.headers = {"Location: " + callback.toString(QUrl::FullyEncoded).toStdString()};
    return redirect;
  });
  backend.route("/auth/v1/token?grant_type=pkce",
                testing::modelRoute(200, testing::tokenAnswer("g7")));

  platform::QtUrlOpener opener;
  dispatch::FakeClock clock{dispatch::Duration::zero(),
                            dispatch::WallTime(std::chrono::seconds(testing::kNow))};
  AuthLimits limits;
  limits.callback.wait = std::chrono::seconds(30);
  const AuthApi api(*AuthConfig::fromBuild(backend.url(""), "anon-key", ""), opener, clock, limits);
  const auto outcome = testing::run(api.signInWithGoogle());
  ASSERT_TRUE(outcome.settled);
  ASSERT_FALSE(outcome.error) << outcome.failure();
  ASSERT_TRUE(outcome.value->has_value())
      << "no code arrived; opened: " << platform::testing::readFile(bin / "opened.log");
  EXPECT_EQ(testing::describe(**outcome.value), "session g7");
  ASSERT_EQ(backend.requests().size(), 2u);
  EXPECT_EQ(backend.received()[0].method, "GET");
  const auto exchange = native::valueFromJsonText(backend.received()[1].body.toStdString());
  EXPECT_EQ(exchange.find("auth_code")->asText(), "from-browser");
  EXPECT_NE(
      platform::testing::readFile(bin / "opened.log").find("/auth/v1/authorize?provider=google"),
      std::string::npos);
}

}  // namespace
}  // namespace quendrile::account
