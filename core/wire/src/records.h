// Shared pieces of the request records and answer writers of the store operations.
#pragma once

#include <string>
#include <string_view>

#include "core/json/json.h"

namespace quendrile::wire::detail {

// A request's member record: unknown members ignored, objects only.
template <class R>
json::Record<R> request(std::string name) {
  return json::Record<R>(std::move(name), json::UnknownMembers::Skip, json::ArrayForm::Refused);
}

// An answer object with one member.
inline json::Tree one(std::string_view key, json::Tree value) {
  json::Tree tree = json::Tree::object();
  tree[std::string(key)] = std::move(value);
  return tree;
}

// The answer of a guarded write: `applied`, `conflict` (its opposite) and the record under
// its own key.
inline json::Tree change(bool applied, std::string_view key, json::Tree record) {
  json::Tree tree = one(key, std::move(record));
  tree["applied"] = applied;
  tree["conflict"] = !applied;
  return tree;
}

}  // namespace quendrile::wire::detail
