// One store request as the interface builds it: members in insertion order, "op" first,
// each value one of the method channel's kinds so that channel answers can travel inside.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/channel/value.h"

namespace quendrile::native {

class StoreRequest {
 public:
  struct Member {
    // Plain parameters, so that literals decay here rather than reach a template.
    Member(std::string key, channel::Value value) : key(std::move(key)), value(std::move(value)) {}
    std::string key;
    channel::Value value;
  };

  StoreRequest() = default;
  StoreRequest(std::initializer_list<Member> members);

  // A map from elsewhere (a knowledge or recording request): "op" first when present, the
  // other members in the map's key order.
  static StoreRequest fromMap(const channel::Value::Map& map);

  // Appends the member, or replaces the value in place when the key is already there.
  StoreRequest& set(std::string key, channel::Value value);

  // The member's value, or nullptr.
  const channel::Value* find(std::string_view key) const;
  // The "op" text, or nullptr when "op" is missing or no text.
  const std::string* op() const;

  const std::vector<Member>& members() const { return members_; }

 private:
  std::vector<Member> members_;
};

}  // namespace quendrile::native
