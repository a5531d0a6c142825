// The members of the operation a family runs, and the platform word of a request, shared by
// the family source files of the store bridge.
#pragma once

#include <string_view>
#include <variant>

#include "core/settings/platform.h"
#include "core/store_bridge/operations.h"

namespace quendrile::store_bridge {

// The request record of the operation; its alternative is fixed by the operation, so a
// mismatch is a fault of the caller (std::bad_variant_access).
template <class Members>
const Members& members(const wire::StoreOp& op) {
  return std::get<Members>(op.request);
}

// The platform a request names, or a Refusal with the platform parser's text.
Platform request_platform(std::string_view word);

}  // namespace quendrile::store_bridge
