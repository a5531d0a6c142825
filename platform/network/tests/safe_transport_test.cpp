/*
 * Runs both checks over literal addresses, without any network: a table of schemes and hosts with
 * the expected answers, then addresses that lack a host or do not parse.
 */
#include "platform/network/safe_transport.h"

#include <gtest/gtest.h>

namespace quendrile::platform {
namespace {

TEST(SafeTransport, HttpsAnywhereAndPlainHttpOnlyToThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"https://auth.example.com/x", true},
      {"HTTPS://auth.example.com", true},
      {"http://127.0.0.1:8080/auth", true},
      {"http://localhost:1", true},
      {"http://LOCALHOST:1", true},
      {"http://[::1]:9000", true},
      {"http://127.0.0.2", false},
      {"http://10.0.0.1", false},
      {"http://localhost.example.com", false},
      {"http://example.com", false},
      {"ftp://localhost", false},
      {"ws://localhost", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& [text, safe] : cases) {
    EXPECT_EQ(isSafeTransport(QUrl(QString::fromLatin1(text))), safe) << text;
  }
}

TEST(SafeTransport, AnAddressNeedsAHostAndMustParse) {
  EXPECT_TRUE(isSafeAddress(QUrl(QStringLiteral("https://a.example"))));
  EXPECT_FALSE(isSafeAddress(QUrl(QStringLiteral("https://"))));
  // Strict parsing keeps QUrl from repairing the text first.
  EXPECT_FALSE(isSafeAddress(QUrl(QStringLiteral("http://exa mple.com"), QUrl::StrictMode)));
  EXPECT_FALSE(isSafeAddress(QUrl()));
}

}  // namespace
}  // namespace quendrile::platform
