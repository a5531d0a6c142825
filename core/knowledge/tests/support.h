// Helpers for the knowledge record tests.
#pragma once

#include <string>

#include "core/json/json.h"

namespace quendrile::knowledge::testing {

inline constexpr const char* kReads = "<reads>";

// The failure detail of `read`, or kReads when it reads.
template <class F>
std::string failure_of(F&& read) {
  try {
    read();
  } catch (const json::Error& e) {
    return e.detail();
  }
  return kReads;
}

// The whole failure text, with its position when it has one.
template <class F>
std::string failure_text_of(F&& read) {
  try {
    read();
  } catch (const json::Error& e) {
    return e.what();
  }
  return kReads;
}

// Reads a T from a whole text through the record's value reader.
template <class T>
T from_text(std::string_view text) {
  return json::from_text<T>(text);
}

// Reads a T from the held form of the text (the buffered request reader).
template <class T>
T from_held(std::string_view text) {
  const json::Held held = json::parse_held(text);
  return json::from_held<T>(held);
}

// Reads a T from the value tree of the text.
template <class T>
T from_tree(std::string_view text) {
  return json::from_tree<T>(json::parse_tree(text));
}

}  // namespace quendrile::knowledge::testing
