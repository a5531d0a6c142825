// The JSON text of a store request for the core: members in insertion order, integers and
// doubles apart, and only what JSON can hold (finite numbers, UTF-8 texts).
#pragma once

#include <stdexcept>
#include <string>

#include "interface/native/store_request.h"
#include "platform/channel/value.h"

namespace quendrile::native {

// A value that has no JSON form: a number that is not finite, a text that is not UTF-8.
class JsonWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compact JSON; a request keeps its member order, nested maps their key order.
std::string toJsonText(const channel::Value& value);
std::string toJsonText(const StoreRequest& request);

}  // namespace quendrile::native
