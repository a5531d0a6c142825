// What the account tests share: the loopback backend, an AuthApi over it with a fake browser and
// a fixed clock, and readable outcomes.
#pragma once

#include <gtest/gtest.h>

#include <QTcpServer>
#include <memory>
#include <string>

#include "interface/native/tests/loopback_model_server.h"
#include "interface/native/tests/task_runner.h"
#include "interface/state/account/auth_api.h"
#include "platform/dispatch/clock.h"
#include "platform/shell/fake/fake_shell_services.h"

namespace quendrile::account::testing {

using native::testing::LoopbackModelServer;
using native::testing::modelRoute;
using native::testing::ModelRoute;
using native::testing::run;

inline constexpr std::int64_t kNow = 1772704800;  // 2026-03-05 10:00:00 UTC

// A token answer of the backend for `userId`, expiring `expiresIn` seconds after it came.
inline QByteArray tokenAnswer(const std::string& userId, const std::string& access = "access-1",
                              const std::string& refresh = "refresh-1",
                              std::int64_t expiresIn = 3600) {
  return QByteArray::fromStdString(
      R"({"access_token":")" + access + R"(","refresh_token":")" + refresh + R"(","expires_in":)" +
      std::to_string(expiresIn) + R"(,"user":{"id":")" + userId +
      R"(","email":"ada@example.com","app_metadata":{"provider":"email"}}})");
}

// An address on this machine where nothing listens.
inline std::string closedAddress() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return "http://127.0.0.1:" + std::to_string(port);
}

// A readable outcome: "session <user id>", "failure <name>", "sent", "none".
inline std::string describe(const AuthResult<AuthSession>& result) {
  if (result.failure) return "failure " + std::string(names::of(*result.failure));
  return "session " + result.value->userId;
}
inline std::string describe(const AuthDone& result) {
  return result.failure ? "failure " + std::string(names::of(*result.failure)) : "sent";
}

class BackendFixture : public ::testing::Test {
 protected:
  BackendFixture() { native::testing::testApplication(); }

  AuthApi& api(AuthLimits limits = {}, std::string base = {}) {
    if (base.empty()) base = backendBase();
    client = std::make_unique<AuthApi>(
        *AuthConfig::fromBuild(base, "anon-key", "https://site.example"), browser, clock, limits);
    return *client;
  }
  std::string backendBase() const {
    const std::string url = server.url("");
    return url;
  }

  LoopbackModelServer server;
  platform::fake::FakeUrlOpener browser;
  dispatch::FakeClock clock{dispatch::Duration::zero(),
                            dispatch::WallTime(std::chrono::seconds(kNow))};
  std::unique_ptr<AuthApi> client;
};

}  // namespace quendrile::account::testing
