// Names of enumerations as text: each enumeration lists its cases with their words once, and
// every conversion between the two reads that one table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace quendrile::copy {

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

// Every case in declaration order.
template <class E>
constexpr auto allCases() {
  constexpr auto& table = RawValues<E>::cases;
  std::array<E, table.size()> result{};
  for (std::size_t i = 0; i < table.size(); ++i) result[i] = table[i].first;
  return result;
}

}  // namespace quendrile::copy
