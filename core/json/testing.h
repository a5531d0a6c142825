// Test helpers for code that reads records through the strict JSON layer: the failure
// text of a read, and one record read through each of the three readers.
#pragma once

#include <string>
#include <string_view>

#include "core/json/json.h"

namespace quendrile::json::testing {

// What failure_of / failure_text_of give when the read succeeds.
inline constexpr const char* kNoError = "<no error>";

// The failure detail of `read` (without position), or kNoError when it reads.
template <class F>
std::string failure_of(F&& read) {
  try {
    read();
  } catch (const Error& e) {
    return e.detail();
  }
  return kNoError;
}

// The whole failure text of `read`, with its position when it has one, or kNoError.
template <class F>
std::string failure_text_of(F&& read) {
  try {
    read();
  } catch (const Error& e) {
    return e.what();
  }
  return kNoError;
}

// Reads a T from a whole text through the positioned text reader.
template <class T>
T read_text(std::string_view text) {
  return from_text<T>(text);
}

// Reads a T from the held form of the text (members in document order, duplicates kept).
template <class T>
T read_held(std::string_view text) {
  const Held held = parse_held(text);
  return from_held<T>(held);
}

// Reads a T from the value tree of the text (sorted keys, the last duplicate wins).
template <class T>
T read_tree(std::string_view text) {
  return from_tree<T>(parse_tree(text));
}

}  // namespace quendrile::json::testing
