// The visit of a family's requests and the platform word of a request, shared by the family
// source files of the store bridge.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "core/names/names.h"
#include "core/settings/platform.h"
#include "core/store_bridge/operations.h"

namespace quendrile::store_bridge {

// Calls `handler` with the request's record. The handler is instantiated for every record of
// the family, so a record of the family without a handler does not compile; a request of
// another family is a fault of the caller (std::logic_error).
template <wire::Family F, class Handler>
Answer visit_family(const wire::StoreOp& op, Handler&& handler) {
  return std::visit(
      [&]<class Record>(const Record& request) -> Answer {
        if constexpr (wire::family_of_record<Record> == F) {
          return handler(request);
        } else {
          throw std::logic_error("not an operation of this family: " +
                                 std::string(names::of(op.op)));
        }
      },
      op.request);
}

// The platform a request names, or a Refusal with the platform parser's text.
Platform request_platform(std::string_view word);

}  // namespace quendrile::store_bridge
