// Reading single members of a decoded answer map of the store or the native side, and the
// test that a map holds no member beyond the ones a record has.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/channel/value.h"

namespace quendrile::ui::state {

// The member's value, or nullptr when the map has no such member.
inline const channel::Value* member(const channel::Value::Map& map, std::string_view key) {
  const auto found = map.find(std::string(key));
  return found == map.end() ? nullptr : &found->second;
}

// Whether every member of the map is one of `known`: the store refuses a record with any other.
template <std::size_t N>
bool onlyMembers(const channel::Value::Map& map, const std::array<std::string_view, N>& known) {
  return std::all_of(map.begin(), map.end(), [&known](const auto& entry) {
    return std::find(known.begin(), known.end(), entry.first) != known.end();
  });
}

}  // namespace quendrile::ui::state
