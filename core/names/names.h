// Names of enumerations: one table per enumeration gives a value's name, the value of a
// name and the names in order, for every place where an enumeration meets text.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace quendrile::names {

// Tag of an enumeration, for the `name_table` function found by argument-dependent lookup.
template <class E>
struct Of {};

template <class E>
using Entry = std::pair<E, std::string_view>;

// The table of an enumeration, declared beside it (any namespace, also for a nested enum):
//
//   enum class Appearance { system, light, dark };
//   constexpr auto name_table(names::Of<Appearance>) {
//     return names::table<Appearance>(
//         {{Appearance::system, "system"}, {Appearance::light, "light"}, {Appearance::dark,
//         "dark"}});
//   }
//
// Table order is the order of `list` and `values` (and of failure texts that list names).
template <class E, std::size_t N>
constexpr std::array<Entry<E>, N> table(const Entry<E> (&entries)[N]) {
  std::array<Entry<E>, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = entries[i];
  return out;
}

// An enumeration with a name table.
template <class E>
concept Named = requires {
  name_table(Of<E>{});
};

// The table, evaluated once at compile time.
template <Named E>
inline constexpr auto entries = name_table(Of<E>{});

// Number of named values.
template <Named E>
inline constexpr std::size_t count = entries<E>.size();

// The name of a value; the empty text for a value the table does not hold.
template <Named E>
constexpr std::string_view of(E value) {
  for (const auto& [v, name] : entries<E>) {
    if (v == value) return name;
  }
  return {};
}

// The value of a name: an exact, case-sensitive match; anything else gives nothing.
template <Named E>
constexpr std::optional<E> find(std::string_view name) {
  for (const auto& [v, n] : entries<E>) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// Every name, in table order.
template <Named E>
constexpr std::array<std::string_view, count<E>> list() {
  std::array<std::string_view, count<E>> out{};
  for (std::size_t i = 0; i < count<E>; ++i) out[i] = entries<E>[i].second;
  return out;
}

// Every value, in table order.
template <Named E>
constexpr std::array<E, count<E>> values() {
  std::array<E, count<E>> out{};
  for (std::size_t i = 0; i < count<E>; ++i) out[i] = entries<E>[i].first;
  return out;
}

}  // namespace quendrile::names
