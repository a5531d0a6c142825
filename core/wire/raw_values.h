// Wire words of enumerations: every enumeration that travels in a request or an answer has
// one table of its cases with their snake_case words, in declaration order.
#pragma once

#include <optional>
#include <string_view>

namespace quendrile::wire {

// Specialised per enumeration: `cases`, the cases in declaration order with their words.
template <class E>
struct RawValues;

// The word of a case.
template <class E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [c, raw] : RawValues<E>::cases) {
    if (c == value) return raw;
  }
  return {};
}

// Exact, case-sensitive match against the words; anything else gives nothing.
template <class E>
constexpr std::optional<E> fromRaw(std::string_view raw) {
  for (const auto& [c, text] : RawValues<E>::cases) {
    if (text == raw) return c;
  }
  return std::nullopt;
}

}  // namespace quendrile::wire
