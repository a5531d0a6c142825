// The system's Apple ID authorisation: whether this build may use it, and one sign-in request
// answered once with a credential or an error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quendrile::platform {

class AppleIdAuthorization {
 public:
  struct Request {
    std::vector<std::string> scopes;  // "email", "fullName"
    std::string nonce;                // already hashed by the caller
  };
  struct Credential {
    bool appleId = true;                       // an Apple ID credential (not, say, a password)
    std::optional<std::string> identityToken;  // the token's raw bytes
  };
  struct Error {
    bool authorizationDomain = true;
    long code = 0;
    std::string description;  // the localised description
  };
  using Outcome = std::variant<Credential, Error>;
  // The error code the system uses for a sheet the user closed.
  static constexpr long canceledCode = 1001;

  virtual ~AppleIdAuthorization() = default;
  virtual bool available() = 0;
  // Starts a request; `done` runs once on the main thread, possibly before perform returns.
  // A later perform does not cancel an earlier one.
  virtual void perform(Request request, std::function<void(Outcome)> done) = 0;
};

}  // namespace quendrile::platform
