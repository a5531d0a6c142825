// The parsed members of a request whose operation the caller has already selected.
#pragma once

#include <variant>

#include "core/wire/store_op.h"

namespace quendrile::store_bridge {

template <class Request>
const Request& members(const wire::StoreOp& op) {
  return std::get<Request>(op.request);
}

}  // namespace quendrile::store_bridge
