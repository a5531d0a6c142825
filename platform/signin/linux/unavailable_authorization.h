// Apple ID authorisation on a system that has none: never available, and every request fails
// with a fixed description.
#pragma once

#include "platform/signin/apple_id_authorization.h"

namespace quendrile::platform {

class UnavailableAuthorization : public AppleIdAuthorization {
 public:
  static constexpr const char* description = "Sign in with Apple is not available on Linux.";
  static constexpr long unknownCode = 1000;

  bool available() override { return false; }
  void perform(Request request, std::function<void(Outcome)> done) override;
};

}  // namespace quendrile::platform
