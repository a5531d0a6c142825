// Helpers for the JSON reading tests of the note records.
#pragma once

#include <string>

#include "core/json/json.h"

namespace quendrile::note::testing {

inline constexpr const char* kNoError = "<no error>";

// The failure detail of `read`, or kNoError when it reads.
template <class F>
std::string failure_of(F&& read) {
  try {
    read();
  } catch (const json::Error& e) {
    return e.detail();
  }
  return kNoError;
}

// The whole failure text (with its position when it has one).
template <class F>
std::string failure_text_of(F&& read) {
  try {
    read();
  } catch (const json::Error& e) {
    return e.what();
  }
  return kNoError;
}

}  // namespace quendrile::note::testing
