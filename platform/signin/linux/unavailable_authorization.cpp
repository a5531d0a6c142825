/*
 * Answers a request at once, calling `done` with a fixed error before `perform` returns.
 */
#include "platform/signin/linux/unavailable_authorization.h"

namespace quendrile::platform {

void UnavailableAuthorization::perform(Request, std::function<void(Outcome)> done) {
  done(Error{true, unknownCode, description});
}

}  // namespace quendrile::platform
