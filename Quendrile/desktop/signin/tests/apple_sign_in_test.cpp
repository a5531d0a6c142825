/*
 * Drives the sign-in channel from the client's end and checks the replies that come back. A fake
 * authorization records each request and completes it when the test says so, which lets a test
 * complete a sheet late, twice or after the server is gone. Messages travel over a manually run
 * main queue, so a test runs the queue after each step before it looks at a reply. The last two
 * tests build their own objects, one to use the Linux authorization and the other to destroy the
 * server midway.
 */
#include "Quendrile/desktop/signin/apple_sign_in.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/signin/fake/fake_authorization.h"
#include "platform/signin/linux/unavailable_authorization.h"

namespace quendrile::desktop {
namespace {

using channel::Reply;
using channel::Value;
using platform::AppleIdAuthorization;
using platform::FakeAuthorization;

// The order of the fields matters: they are built from top to bottom and destroyed in reverse. The
// queue and the messenger exist before the two channel ends that use them, and signIn_ goes first,
// while the authorization it refers to and the messenger are still there.
class AppleSignInTest : public ::testing::Test {
 protected:
  // Calls a method from the interface's end and runs the main queue; the reply, if any came.
  std::optional<Reply> call(const std::string& method, Value arguments = {}) {
    // Shared with the callback, because a sign-in that waits for its sheet can be answered after
    // this method has returned; a local variable would be gone by then.
    auto reply = std::make_shared<std::optional<Reply>>();
    start(method, std::move(arguments), reply);
    main_.runUntilIdle();
    return *reply;
  }
  void start(const std::string& method, Value arguments,
             std::shared_ptr<std::optional<Reply>> into) {
    client_.invokeMethod(method, std::move(arguments), [into](const Reply& r) { *into = r; });
  }

  dispatch::ManualQueue main_;
  dispatch::ScopedMainQueue scope_{main_};
  std::shared_ptr<channel::Messenger> messenger_ = channel::Messenger::make();
  channel::MethodChannel client_{messenger_->interface(), "qd/apple_signin"};
  FakeAuthorization authorization_;
  AppleSignIn signIn_{messenger_->shell(), authorization_};
};

TEST(AppleSignInNonce, IsTheLowerCaseHexSha256OfTheText) {
  struct Case {
    const char* text;
    const char* digest;
  };
  // The last text has five characters but six bytes, since its second letter is C3 A9 in UTF-8;
  // the digest is taken over the bytes.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"h\xC3\xA9llo", "3c48591d8d098a4538f5e013dfcf406e948eac4d3277b10bf614e295d6068179"},
  };
  for (const Case& c : cases) {
    const std::string digest = AppleSignInNonce::sha256Hex(c.text);
    EXPECT_EQ(digest.size(), 64u) << c.text;
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << c.text;
    EXPECT_EQ(digest, c.digest) << c.text;
  }
}

TEST_F(AppleSignInTest, AvailableAnswersWhetherTheBuildMaySignIn) {
  EXPECT_EQ(call("available"), Reply::success(false));
  // Changed after the server was built: the answer is asked of the authorization on each call, not
  // remembered from the start.
  authorization_.entitled = true;
  EXPECT_EQ(call("available"), Reply::success(true));
  EXPECT_EQ(call("signOut"), Reply::notImplemented());
}

TEST_F(AppleSignInTest, ASignInWithoutATextNonceIsRefused) {
  const Reply badArgs = Reply::error("bad_args", "signIn requires a nonce");
  // In order: no arguments, arguments that are not a map, a map without the key, a number, an
  // empty text and a null. Each stops at a different part of the check or reaches it with a
  // different kind of value, and all get the same error.
  const Value cases[] = {
      Value{},
      Value::list({"abc"}),
      Value::map({}),
      Value::map({{"nonce", 42}}),
      Value::map({{"nonce", ""}}),
      Value::map({{"nonce", Value{}}}),
  };
  for (const Value& arguments : cases) EXPECT_EQ(call("signIn", arguments), badArgs);
  // The refusal comes before the authorization is asked, so no sheet would open for a bad call.
  EXPECT_TRUE(authorization_.requests.empty());
}

TEST_F(AppleSignInTest, ARequestAsksForTheEmailWithTheHashedNonce) {
  const std::string raw = "5f2b9a0c1d3e4f5061728394a5b6c7d8e9f00112233445566778899aabbccdd";
  // An empty optional means that no reply has come, which differs from a reply holding null: the
  // fake keeps the request open until complete is called.
  EXPECT_EQ(call("signIn", Value::map({{"nonce", raw}})), std::nullopt) << "waits for the sheet";
  ASSERT_EQ(authorization_.requests.size(), 1u);
  const auto& request = authorization_.requests[0].request;
  EXPECT_EQ(request.scopes, std::vector<std::string>{"email"});
  EXPECT_EQ(request.nonce, AppleSignInNonce::sha256Hex(raw));
  // Guards against the raw nonce being passed through: only its hash may reach the authorization.
  EXPECT_NE(request.nonce, raw);
}

TEST_F(AppleSignInTest, TheOutcomeOfTheSheetBecomesTheAnswer) {
  using Credential = AppleIdAuthorization::Credential;
  using Error = AppleIdAuthorization::Error;
  const Reply noToken =
      Reply::error("no_token", "Apple returned a credential without an identity token");
  struct Case {
    const char* name;
    AppleIdAuthorization::Outcome outcome;
    Reply expected;
  };
  // A credential gives a token only if it is an Apple ID one and its token is present and valid
  // UTF-8; the bytes FF and FE never occur in UTF-8. Code 1001 appears twice: in the authorization
  // domain it is a cancel and answers null, in another domain it is a failure that keeps its
  // description.
  const Case cases[] = {
      {"token", Credential{true, "eyJhbGciOi.J9.sig"}, Reply::success("eyJhbGciOi.J9.sig")},
      {"no token", Credential{true, std::nullopt}, noToken},
      {"not an Apple ID credential", Credential{false, "token"}, noToken},
      {"token is not UTF-8", Credential{true, std::string("\xFF\xFE", 2)}, noToken},
      {"cancelled", Error{true, 1001, "The operation couldn't be completed."}, Reply::success()},
      {"failed", Error{true, 1004, "The request failed."},
       Reply::error("apple_signin_failed", "The request failed.")},
      {"1001 of another domain", Error{false, 1001, "Network lost."},
       Reply::error("apple_signin_failed", "Network lost.")},
  };
  for (const Case& c : cases) {
    // One server runs through all the cases, so the list is emptied to make index 0 this case's
    // request.
    authorization_.requests.clear();
    auto reply = std::make_shared<std::optional<Reply>>();
    start("signIn", Value::map({{"nonce", "n"}}), reply);
    main_.runUntilIdle();
    ASSERT_EQ(authorization_.requests.size(), 1u) << c.name;
    authorization_.complete(0, c.outcome);
    main_.runUntilIdle();
    EXPECT_EQ(*reply, c.expected) << c.name;
    // A second completion of the same request changes nothing.
    authorization_.complete(0, Credential{true, "late"});
    // In the first case the request was number 1 and answering it moved the number to 2, so the
    // late token is dropped by the comparison.
    main_.runUntilIdle();
    EXPECT_EQ(*reply, c.expected) << c.name;
  }
}

TEST_F(AppleSignInTest, ANewerSignInAnswersTheOlderOneWithNull) {
  auto first = std::make_shared<std::optional<Reply>>();
  auto second = std::make_shared<std::optional<Reply>>();
  start("signIn", Value::map({{"nonce", "one"}}), first);
  main_.runUntilIdle();
  // The first call is still waiting here. Starting the second answers it with null, without
  // waiting for its sheet to close.
  start("signIn", Value::map({{"nonce", "two"}}), second);
  main_.runUntilIdle();
  EXPECT_EQ(*first, Reply::success()) << "superseded at once";
  EXPECT_EQ(*second, std::nullopt);
  ASSERT_EQ(authorization_.requests.size(), 2u);

  // The older sheet completing late never answers the newer call.
  authorization_.complete(0, AppleIdAuthorization::Credential{true, "old-token"});
  // The second call is pending at this point, so an empty slot would not stop the old token; only
  // the request number does.
  main_.runUntilIdle();
  EXPECT_EQ(*second, std::nullopt);
  authorization_.complete(1, AppleIdAuthorization::Credential{true, "new-token"});
  main_.runUntilIdle();
  EXPECT_EQ(*second, Reply::success("new-token"));
}

TEST(AppleSignInOnLinux, IsUnavailableAndEverySignInFails) {
  dispatch::ManualQueue main;
  dispatch::ScopedMainQueue scope{main};
  auto messenger = channel::Messenger::make();
  platform::UnavailableAuthorization authorization;
  AppleSignIn signIn(messenger->shell(), authorization);
  channel::MethodChannel client(messenger->interface(), "qd/apple_signin");

  std::vector<Reply> replies;
  client.invokeMethod("available", {}, [&](const Reply& r) { replies.push_back(r); });
  client.invokeMethod("signIn", Value::map({{"nonce", "abc"}}),
                      [&](const Reply& r) { replies.push_back(r); });
  // The nonce is checked before the authorization is used, so an empty one gives bad_args even
  // where sign-in is unavailable.
  client.invokeMethod("signIn", Value::map({{"nonce", ""}}),
                      [&](const Reply& r) { replies.push_back(r); });
  main.runUntilIdle();
  EXPECT_EQ(replies,
            (std::vector<Reply>{Reply::success(false),
                                Reply::error("apple_signin_failed",
                                             platform::UnavailableAuthorization::description),
                                Reply::error("bad_args", "signIn requires a nonce")}));
}

TEST(AppleSignInLifetime, AGoneServerLeavesTheChannelUnserved) {
  dispatch::ManualQueue main;
  dispatch::ScopedMainQueue scope{main};
  auto messenger = channel::Messenger::make();
  FakeAuthorization authorization;
  // Held by pointer so that the test can destroy it while the client and the messenger live on.
  auto server = std::make_unique<AppleSignIn>(messenger->shell(), authorization);
  channel::MethodChannel client(messenger->interface(), "qd/apple_signin");
  std::optional<Reply> reply;
  client.invokeMethod("signIn", Value::map({{"nonce", "abc"}}), [&](const Reply& r) { reply = r; });
  main.runUntilIdle();
  server.reset();
  main.runUntilIdle();
  EXPECT_EQ(reply, Reply::success()) << "the waiting call is answered when the server goes";
  // The callback holds only a weak pointer to the state, which went with the server, so it returns
  // without touching anything.
  authorization.complete(0, AppleIdAuthorization::Credential{true, "token"});
  main.runUntilIdle();
  EXPECT_EQ(reply, Reply::success()) << "a completion after the server is gone is dropped";
  // With the handler removed, the channel itself answers that the method is not implemented, so
  // the caller is not left waiting.
  client.invokeMethod("available", {}, [&](const Reply& r) { reply = r; });
  main.runUntilIdle();
  EXPECT_EQ(reply, Reply::notImplemented());
}

}  // namespace
}  // namespace quendrile::desktop
