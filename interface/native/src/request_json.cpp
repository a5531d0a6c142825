/*
 * Writes channel values and store requests as compact JSON text by first building a tree that
 * keeps members in insertion order. Failures of the writer surface as JsonWriteError, so callers
 * need not know the JSON library.
 */
#include "interface/native/request_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace quendrile::native {
namespace {

using Ordered = nlohmann::ordered_json;

Ordered toTree(const channel::Value& value) {
  switch (value.kind()) {
    case channel::Value::Kind::null:
      return nullptr;
    case channel::Value::Kind::boolean:
      return value.asBool();
    case channel::Value::Kind::integer:
      return value.asInt();
    case channel::Value::Kind::floating:
      // JSON has no NaN or infinity, and the library would silently write null for them, so they
      // are refused here.
      if (!std::isfinite(value.asDouble())) {
        throw JsonWriteError("a number that is not finite cannot be written as JSON");
      }
      return value.asDouble();
    case channel::Value::Kind::text:
      return value.asText();
    case channel::Value::Kind::list: {
      Ordered list = Ordered::array();
      for (const auto& element : value.asList()) list.push_back(toTree(element));
      return list;
    }
    case channel::Value::Kind::map: {
      Ordered map = Ordered::object();
      for (const auto& [key, member] : value.asMap()) map[key] = toTree(member);
      return map;
    }
  }
  return nullptr;
}

std::string dump(const Ordered& tree) {
  try {
    // Dumping throws on text that is not valid UTF-8.
    return tree.dump();
  } catch (const nlohmann::json::exception& error) {
    throw JsonWriteError(error.what());
  }
}

}  // namespace

std::string toJsonText(const channel::Value& value) { return dump(toTree(value)); }

std::string toJsonText(const StoreRequest& request) {
  Ordered map = Ordered::object();
  // Members keep the request's own order, so an "op" set first is also written first.
  for (const auto& [key, value] : request.members()) map[key] = toTree(value);
  return dump(map);
}

}  // namespace quendrile::native
