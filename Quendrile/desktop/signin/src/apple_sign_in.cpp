/*
 * Serves the sign-in channel from one shared State that holds at most one unanswered call. A
 * signIn call has its nonce checked and hashed, its reply parked in pending and its request passed
 * to the platform's authorization. The outcome comes back through a callback, becomes a token,
 * null or an error, and leaves through finish, the one place a parked reply is answered.
 */
#include "Quendrile/desktop/signin/apple_sign_in.h"

#include <cstdint>
#include <optional>

#include "core/note/recording/sha256.h"
#include "core/unicode/utf8.h"

namespace quendrile::desktop {

using channel::Reply;
using channel::Value;
using platform::AppleIdAuthorization;

std::string AppleSignInNonce::sha256Hex(std::string_view text) {
  return note::local_recording::sha256_hex(text);
}

// Has to be owned by a shared_ptr: begin takes weak_from_this, which would otherwise be empty, and
// every completion would be dropped.
struct AppleSignIn::State : std::enable_shared_from_this<AppleSignIn::State> {
  explicit State(AppleIdAuthorization& authorization) : authorization(authorization) {}

  AppleIdAuthorization& authorization;
  channel::Result pending;
  // Which request `pending` waits for; a completion of any other request is dropped.
  std::uint64_t request = 0;

  void handle(const channel::MethodCall& call, channel::Result result) {
    if (call.method == "available") {
      result(Reply::success(authorization.available()));
    } else if (call.method == "signIn") {
      const Value* nonce = call.arguments.isMap() ? call.arguments.find("nonce") : nullptr;
      if (!nonce || !nonce->isText() || nonce->asText().empty()) {
        result(Reply::error("bad_args", "signIn requires a nonce"));
        return;
      }
      begin(nonce->asText(), std::move(result));
    } else {
      result(Reply::notImplemented());
    }
  }

  void begin(const std::string& rawNonce, channel::Result result) {
    // The older call is answered with null before its slot is reused. If it was request 1, finish
    // moves the number to 2 and the new call becomes 3, so the older completion no longer matches.
    if (pending) finish(Value{});
    pending = std::move(result);
    const std::uint64_t mine = ++request;
    std::weak_ptr<State> weak = weak_from_this();
    authorization.perform(
        AppleIdAuthorization::Request{{"email"}, AppleSignInNonce::sha256Hex(rawNonce)},
        [weak, mine](AppleIdAuthorization::Outcome outcome) {
          const auto self = weak.lock();
          if (!self || self->request != mine) return;
          self->complete(std::move(outcome));
        });
  }

  void complete(AppleIdAuthorization::Outcome outcome) {
    if (const auto* credential = std::get_if<AppleIdAuthorization::Credential>(&outcome)) {
      if (credential->appleId && credential->identityToken &&
          unicode::is_valid_utf8(*credential->identityToken)) {
        finish(Value(*credential->identityToken));
      } else {
        finish(Reply::error("no_token", "Apple returned a credential without an identity token"));
      }
      return;
    }
    const auto& error = std::get<AppleIdAuthorization::Error>(outcome);
    // The code alone does not mean a cancel: the same number from another error domain is reported
    // as a failure.
    if (error.authorizationDomain && error.code == AppleIdAuthorization::canceledCode)
      finish(Value{});
    else
      finish(Reply::error("apple_signin_failed", error.description));
  }

  void finish(Reply reply) {
    if (!pending) return;
    channel::Result answer = std::move(pending);
    // Emptied before the answer runs, so a sign-in begun from inside it finds the slot free.
    pending = nullptr;
    ++request;  // the finished request's later completions are stale
    answer(std::move(reply));
  }
};

AppleSignIn::AppleSignIn(const channel::MessengerEnd& messenger,
                         platform::AppleIdAuthorization& authorization)
    : channel_(messenger, channelName), state_(std::make_shared<State>(authorization)) {
  std::weak_ptr<State> weak = state_;
  channel_.setMethodCallHandler([weak](const channel::MethodCall& call, channel::Result result) {
    if (const auto self = weak.lock())
      self->handle(call, std::move(result));
    else
      result(Reply::notImplemented());
  });
}

AppleSignIn::~AppleSignIn() {
  // The handler goes first, so no new sign-in can start once the waiting one is answered with
  // null.
  channel_.setMethodCallHandler({});
  state_->finish(Value{});
}

}  // namespace quendrile::desktop
