/*
 * Drives AppleSignInChannel through the fixture's messenger against no handler, the desktop
 * service over an authorization, or a handler that gives back whatever reply the test put in
 * `otherwise`. Mostly run() takes a client call through to its value or exception. The test that
 * must answer a request while it is pending collects the outcome and pumps the main queue itself.
 * The nonce maker is checked without a channel.
 */
#include "interface/native/apple_sign_in_channel.h"

#include <gtest/gtest.h>

#include <set>

#include "Quendrile/desktop/signin/apple_sign_in.h"
#include "interface/native/decode_errors.h"
#include "interface/native/tests/channel_fixture.h"
#include "platform/signin/fake/fake_authorization.h"
#include "platform/signin/linux/unavailable_authorization.h"

namespace quendrile::native {
namespace {

using channel::Reply;
using channel::Value;
using testing::ChannelFixture;

class AppleSignInChannelTest : public ChannelFixture {
 protected:
  AppleSignInChannel client{messenger->interface()};
};

TEST_F(AppleSignInChannelTest, WithoutAHandlerSignInIsUnavailableAndATokenRequestFails) {
  EXPECT_FALSE(run(client.isAvailable()));
  EXPECT_THROW(run(client.requestIdToken(AppleSignInChannel::makeNonce())), MissingHandlerError);
}

TEST_F(AppleSignInChannelTest, TheLinuxServiceSaysUnavailableAndRefusesAnEmptyNonce) {
  platform::UnavailableAuthorization authorization;
  desktop::AppleSignIn service(messenger->shell(), authorization);
  EXPECT_FALSE(run(client.isAvailable()));
  // isAvailable() is false without a handler too, so only the "bad_args" code proves that the
  // service answered here; with no handler the same call ends in MissingHandlerError.
  try {
    run(client.requestIdToken(""));
    ADD_FAILURE() << "an empty nonce was accepted";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.code(), "bad_args");
  }
}

TEST_F(AppleSignInChannelTest, AvailabilityAnswers) {
  struct Case {
    const char* name;
    Reply reply;
    bool expected;
  };
  // Only a boolean true counts as available; a null answer, a platform error and a missing
  // implementation all turn into false instead of an exception.
  const Case cases[] = {
      {"true", Reply::success(true), true},
      {"false", Reply::success(false), false},
      {"null", Reply::success(), false},
      {"platform error", Reply::error("failed"), false},
      {"not implemented", Reply::notImplemented(), false},
  };
  native.install(messenger->shell(), AppleSignInChannel::channelName);
  for (const Case& c : cases) {
    native.otherwise = c.reply;
    EXPECT_EQ(run(client.isAvailable()), c.expected) << c.name;
  }
  EXPECT_EQ(native.calls.at(0).method, "available");
  // An answer of the wrong type is not read as false: the text "yes" throws.
  native.otherwise = Reply::success("yes");
  EXPECT_THROW(run(client.isAvailable()), TypeError);
}

TEST_F(AppleSignInChannelTest, TokenRequestsReachTheServiceWithTheRawNonce) {
  platform::FakeAuthorization authorization;
  authorization.entitled = true;
  desktop::AppleSignIn service(messenger->shell(), authorization);
  EXPECT_TRUE(run(client.isAvailable()));
  const std::string nonce = AppleSignInChannel::makeNonce();

  // The request stays open until the authorization completes it below, so its outcome is collected
  // for later instead of awaited with run().
  auto outcome = std::make_shared<testing::Outcome<std::optional<std::string>>>();
  testing::collect(client.requestIdToken(nonce), outcome);
  main.runUntilIdle();
  ASSERT_EQ(authorization.requests.size(), 1u);
  // The client sends the raw nonce and the service hashes it, so the authorization must see the
  // SHA-256 hex text.
  EXPECT_EQ(authorization.requests[0].request.nonce, desktop::AppleSignInNonce::sha256Hex(nonce));
  authorization.complete(0, platform::AppleIdAuthorization::Credential{true, "id-token"});
  // The completion needs a second pump to travel back to the client.
  main.runUntilIdle();
  ASSERT_TRUE(outcome->done);
  EXPECT_EQ(outcome->value, std::optional<std::string>("id-token"));
}

TEST_F(AppleSignInChannelTest, TokenAnswersAndErrors) {
  native.install(messenger->shell(), AppleSignInChannel::channelName);
  native.otherwise = Reply::success();
  EXPECT_EQ(run(client.requestIdToken("n")), std::nullopt) << "cancelled or superseded";
  ASSERT_EQ(native.calls.size(), 1u);
  EXPECT_EQ(native.calls[0].method, "signIn");
  EXPECT_EQ(native.calls[0].arguments, Value::map({{"nonce", "n"}}));

  native.otherwise = Reply::error("apple_signin_failed", "The request failed.");
  try {
    run(client.requestIdToken("n"));
    ADD_FAILURE() << "the platform error did not propagate";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.code(), "apple_signin_failed");
    EXPECT_EQ(error.message(), "The request failed.");
  }
  native.otherwise = Reply::success(12);
  EXPECT_THROW(run(client.requestIdToken("n")), TypeError);
}

TEST(AppleSignInNonceMaking, SixtyFourLowerCaseHexDigitsEachTimeNew) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string nonce = AppleSignInChannel::makeNonce();
    EXPECT_EQ(nonce.size(), 64u);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
    // insert() reports false for a text already in the set, so one repeat among the fifty fails.
    EXPECT_TRUE(seen.insert(nonce).second) << "repeated " << nonce;
  }
}

}  // namespace
}  // namespace quendrile::native
