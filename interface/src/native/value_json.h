// JSON text to and from the method channel's value kinds, for store requests and the
// core's answers: integers and doubles stay apart, texts must be UTF-8.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "interface/src/native/store_request.h"
#include "platform/channel/value.h"

namespace quendrile::native {

// A value that cannot be written (a non-finite double, a text that is not UTF-8) or a text
// that is not one JSON value.
class JsonValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compact JSON; a request keeps its member order, nested maps their key order.
std::string toJsonText(const channel::Value& value);
std::string toJsonText(const StoreRequest& request);

// One JSON value. Integers beyond the signed 64-bit range become doubles; a key given twice
// keeps the later value.
channel::Value fromJsonText(std::string_view text);

}  // namespace quendrile::native
