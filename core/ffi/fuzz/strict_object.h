// The answer check shared by the export fuzzers: an answer must be one strict JSON object and
// nothing after it.
#pragma once

#include <string_view>

#include "core/json/reader.h"

namespace quendrile::ffi::fuzz {

inline bool is_strict_json_object(std::string_view text) {
  try {
    json::TextReader reader{text};
    const auto token = reader.value();
    if (token.kind != json::Kind::Object) return false;
    reader.skip(token);
    reader.finish();
    return true;
  } catch (const json::Error&) {
    return false;
  }
}

}  // namespace quendrile::ffi::fuzz
