// Helpers of the wire tests: parse a request, or get the failure text it gives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "core/wire/store_op.h"

namespace quendrile::wire::testing {

inline constexpr const char* kParsed = "parsed";

// The whole failure text of a request ("invalid store request: ..."), or kParsed.
inline std::string failure_of(std::string_view text) {
  try {
    StoreOp::from_json(text);
  } catch (const json::Error& e) {
    return invalid_store_request(e);
  }
  return kParsed;
}

// The failure text of a request refused with `detail`.
inline std::string refused(const std::string& detail) { return "invalid store request: " + detail; }

// The request's members as T; fails the test when the text parses to another alternative.
template <class T>
T parse_as(std::string_view text) {
  const StoreOp op = StoreOp::from_json(text);
  const T* members = std::get_if<T>(&op.request);
  if (members == nullptr) {
    ADD_FAILURE() << "parsed to another alternative: " << text;
    return T{};
  }
  return *members;
}

}  // namespace quendrile::wire::testing
