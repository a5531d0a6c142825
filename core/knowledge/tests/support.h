// Helpers for the knowledge record tests.
#pragma once

#include "core/json/testing.h"

namespace quendrile::knowledge::testing {

// What failure_of returns when nothing is thrown, so one comparison serves accepted and refused
// input.
inline constexpr const char* kReads = json::testing::kNoError;

using json::testing::failure_of;
using json::testing::failure_text_of;

// The three readers share one signature, so a test can run the same text through each.
template <class T>
T from_text(std::string_view text) {
  return json::testing::read_text<T>(text);
}

template <class T>
T from_held(std::string_view text) {
  return json::testing::read_held<T>(text);
}

template <class T>
T from_tree(std::string_view text) {
  return json::testing::read_tree<T>(text);
}

}  // namespace quendrile::knowledge::testing
