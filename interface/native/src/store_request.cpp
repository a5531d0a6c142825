/*
 * Keeps the members of a request in insertion order with one entry per key. Both ways of building
 * one go through set(), and fromMap() puts "op" first whatever the order of the map.
 */
#include "interface/native/store_request.h"

namespace quendrile::native {

StoreRequest::StoreRequest(std::initializer_list<Member> members) {
  for (const auto& member : members) set(member.key, member.value);
}

StoreRequest StoreRequest::fromMap(const channel::Value::Map& map) {
  StoreRequest request;
  if (const auto op = map.find("op"); op != map.end()) request.set("op", op->second);
  for (const auto& [key, value] : map) {
    if (key != "op") request.set(key, value);
  }
  return request;
}

// Replacing keeps the member's place: setting a to 3 in a=1, b=2 gives a=3, b=2.
StoreRequest& StoreRequest::set(std::string key, channel::Value value) {
  for (auto& member : members_) {
    if (member.key == key) {
      member.value = std::move(value);
      return *this;
    }
  }
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

const channel::Value* StoreRequest::find(std::string_view key) const {
  for (const auto& member : members_) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

const std::string* StoreRequest::op() const {
  const channel::Value* value = find("op");
  return value != nullptr && value->isText() ? &value->asText() : nullptr;
}

}  // namespace quendrile::native
