// Reading single members of a decoded answer map of the store or the native side.
#pragma once

#include <string>
#include <string_view>

#include "platform/channel/value.h"

namespace quendrile::core {

// The member's value, or nullptr when the map has no such member.
inline const channel::Value* member(const channel::Value::Map& map, std::string_view key) {
  const auto found = map.find(std::string(key));
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace quendrile::core
