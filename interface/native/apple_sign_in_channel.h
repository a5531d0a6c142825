// The interface's end of the sign-in channel: whether sign in with Apple can be offered, and
// an identity token bound to a one-time nonce.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "interface/native/channel_call.h"
#include "platform/channel/messenger.h"

namespace quendrile::native {

class AppleSignInChannel {
 public:
  static constexpr const char* channelName = "qd/apple_signin";

  explicit AppleSignInChannel(const channel::MessengerEnd& messenger)
      : channel_(messenger, channelName) {}

  // False for a null answer, a platform error or no native handler; an answer of another type
  // fails with a TypeError.
  QCoro::Task<bool> isAvailable();
  // The identity token, or nothing when the user cancelled or a later request superseded this
  // one. Platform errors ("bad_args", "apple_signin_failed", "no_token") and a missing handler
  // reach the caller as PlatformError and MissingHandlerError.
  QCoro::Task<std::optional<std::string>> requestIdToken(std::string nonce);

  // A fresh nonce: 32 bytes from the system's secure random source as 64 lower-case
  // hexadecimal digits.
  static std::string makeNonce();

 private:
  channel::MethodChannel channel_;
};

}  // namespace quendrile::native
