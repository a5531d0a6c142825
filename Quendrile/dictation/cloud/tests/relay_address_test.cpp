// Which relay addresses the clients accept, and the addresses they build from them.
#include "Quendrile/dictation/cloud/relay_address.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "Quendrile/dictation/cloud/polish_client.h"
#include "Quendrile/dictation/cloud/stt_stream_client.h"
#include "Quendrile/dictation/cloud/tests/loopback_servers.h"
#include "platform/dispatch/qt_work_thread.h"

namespace quendrile::dictation::cloud {
namespace {

// Checks which pairs of address and token yield a client, and what the clients build from an
// accepted address. Both make functions return null for a refused pair, and no test begins a
// stream or asks for a polish. The clients of a test share the fixture's one network thread. The
// application member stands before the thread because members are constructed in order and the
// thread needs the application object.
class RelayAddressTest : public ::testing::Test {
 protected:
  testing::AppFirst app;
  std::shared_ptr<dispatch::QtWorkThread> thread =
      std::make_shared<dispatch::QtWorkThread>(networkThreadName);
};

TEST_F(RelayAddressTest, OnlySafeWellFormedAddressesWithATokenMakeClients) {
  struct Case {
    const char* url;
    const char* token;
    bool made;
  };
  const Case cases[] = {
      {"https://relay.example.com/api", "t", true},
      {"HTTPS://relay.example.com", "t", true},
      {"http://localhost:8080", "t", true},
      {"http://127.0.0.1", "t", true},
      {"http://[::1]:9000/x", "t", true},
      {"http://example.com", "t", false},
      {"http://127.0.0.2", "t", false},
      {"http://localhost.example.com", "t", false},
      {"ftp://localhost", "t", false},
      {"ws://localhost", "t", false},
      {"relay.example.com", "t", false},
      {"https://", "t", false},
      {"https://exa mple.com", "t", false},
      {"", "t", false},
      {"https://relay.example.com", "", false},
      {"https://relay.example.com", "abc\r\nX-Other: 1", false},
      {"https://relay.example.com", "tab\there", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " token \"" + c.token + "\"");
    // Both clients are held to the same table, so a change to the rule for one of them alone fails
    // here.
    EXPECT_EQ(SttStreamClient::make(c.url, c.token, {}, thread) != nullptr, c.made);
    EXPECT_EQ(PolishClient::make(c.url, c.token, "", {}, {}, thread) != nullptr, c.made);
  }
}

TEST_F(RelayAddressTest, TheStreamAddressTakesAWebSocketSchemeAndThePathAndQuery) {
  auto secure = SttStreamClient::make("https://relay.example.com/api", "t", {}, thread);
  ASSERT_TRUE(secure);
  EXPECT_EQ(secure->base().scheme(), "wss");
  // https becomes wss and http becomes ws. The path of the address is kept in front of /v1/stt, a
  // trailing slash is not doubled, and terms are joined with commas or left out when there are
  // none.
  const QUrl withTerms = streamUrl(secure->base(), "en", {"Quendrile", "Kubernetes"});
  EXPECT_EQ(withTerms.toString(),
            "wss://relay.example.com/api/v1/stt?lang=en&terms=Quendrile,Kubernetes");
  const QUrl bare = streamUrl(secure->base(), "ko", {});
  EXPECT_EQ(bare.toString(), "wss://relay.example.com/api/v1/stt?lang=ko");

  auto loopback = SttStreamClient::make("http://[::1]:9000", "t", {}, thread);
  ASSERT_TRUE(loopback);
  EXPECT_EQ(streamUrl(loopback->base(), "en", {}).toString(), "ws://[::1]:9000/v1/stt?lang=en");
  auto trailing = SttStreamClient::make("http://localhost/api/", "t", {}, thread);
  EXPECT_EQ(streamUrl(trailing->base(), "en", {}).path(), "/api/v1/stt");
}

TEST_F(RelayAddressTest, QueryValuesArePercentEncoded) {
  // Unencoded, the & in the language would start a second parameter named x, and many servers
  // would read the + as a space. The commas between terms stay plain, and é becomes its two UTF-8
  // bytes, C3 A9.
  const QUrl url =
      streamUrl(QUrl("wss://relay.example.com"), "zh-Hant&x=1", {"New York", "a+b", "café"});
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue("lang", QUrl::FullyDecoded), "zh-Hant&x=1");
  EXPECT_EQ(query.queryItemValue("terms", QUrl::FullyDecoded), "New York,a+b,café");
  EXPECT_FALSE(query.hasQueryItem("x"));
  EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains("terms=New%20York,a%2Bb,caf%C3%A9"));
}

TEST_F(RelayAddressTest, ThePolishEndpointAndPreset) {
  auto client = PolishClient::make("https://relay.example.com/api", "t", "", {}, {}, thread);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->url().toString(), "https://relay.example.com/api/v1/refine");
  // An empty preset falls back to this one; a given name is kept as it is.
  EXPECT_EQ(client->preset(), "prompt");
  auto named = PolishClient::make("http://localhost:8080", "t", "email", {}, {}, thread);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->url().toString(), "http://localhost:8080/v1/refine");
  EXPECT_EQ(named->preset(), "email");
}

TEST_F(RelayAddressTest, TheDefaultLimits) {
  const SttStreamClient::Limits stream;
  EXPECT_EQ(stream.connect, std::chrono::seconds(30));
  EXPECT_EQ(stream.stream, std::chrono::seconds(360));
  const PolishClient::Limits polish;
  // The transfer limit is 500 ms shorter than the wait, so a slow request normally ends by itself
  // before the caller gives up.
  EXPECT_EQ(polish.transfer, std::chrono::milliseconds(4000));
  EXPECT_EQ(polish.wait, std::chrono::milliseconds(4500));
}

}  // namespace
}  // namespace quendrile::dictation::cloud
