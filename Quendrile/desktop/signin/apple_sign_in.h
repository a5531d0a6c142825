// The "qd/apple_signin" method channel: whether this build can sign in with an Apple ID, and
// one sign-in at a time that answers with the identity token.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/channel/messenger.h"
#include "platform/signin/apple_id_authorization.h"

namespace quendrile::desktop {

namespace AppleSignInNonce {
// The lower-case hexadecimal SHA-256 of the text's UTF-8 bytes: always 64 characters.
std::string sha256Hex(std::string_view text);
}  // namespace AppleSignInNonce

class AppleSignIn {
 public:
  static constexpr const char* channelName = "qd/apple_signin";

  // Serves the channel on `messenger` (the shell's end) until destroyed.
  AppleSignIn(const channel::MessengerEnd& messenger,
              platform::AppleIdAuthorization& authorization);
  ~AppleSignIn();
  AppleSignIn(const AppleSignIn&) = delete;
  AppleSignIn& operator=(const AppleSignIn&) = delete;

 private:
  struct State;
  channel::MethodChannel channel_;
  std::shared_ptr<State> state_;
};

}  // namespace quendrile::desktop
