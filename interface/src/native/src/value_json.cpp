/*
 * Converts channel values to JSON text and back through an nlohmann tree, with one recursive walk
 * for each direction. Library exceptions are rethrown as JsonValueError on both paths, so callers
 * have one type to catch. Integers and doubles stay distinct, except for integers too large for a
 * signed 64-bit value.
 */
#include "interface/src/native/value_json.h"

#include <cmath>
#include <limits>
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
      // The library would write NaN or infinity as null, silently losing the number, so both are
      // stopped here.
      if (!std::isfinite(value.asDouble())) {
        throw JsonValueError("a number that is not finite cannot be written as JSON");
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
    // dump() throws on text that is not valid UTF-8, which toTree passes on unchecked.
    return tree.dump();
  } catch (const nlohmann::json::exception& error) {
    throw JsonValueError(error.what());
  }
}

channel::Value fromTree(const nlohmann::json& tree) {
  switch (tree.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return nullptr;
    case nlohmann::json::value_t::boolean:
      return tree.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return tree.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
      const auto number = tree.get<std::uint64_t>();
      // The parser marks non-negative integers as unsigned, so even 1 arrives here and has to
      // become signed. 9223372036854775807 still fits; 18446744073709551615 does not and becomes a
      // double, rounded to 18446744073709551616.
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(number);
      }
      return static_cast<double>(number);
    }
    case nlohmann::json::value_t::number_float:
      return tree.get<double>();
    case nlohmann::json::value_t::string:
      return tree.get<std::string>();
    case nlohmann::json::value_t::array: {
      channel::Value::List list;
      list.reserve(tree.size());
      for (const auto& element : tree) list.push_back(fromTree(element));
      return list;
    }
    case nlohmann::json::value_t::object: {
      channel::Value::Map map;
      for (const auto& [key, member] : tree.items()) map.insert_or_assign(key, fromTree(member));
      return map;
    }
    case nlohmann::json::value_t::binary:
      break;
  }
  throw JsonValueError("binary data has no JSON form");
}

}  // namespace

std::string toJsonText(const channel::Value& value) { return dump(toTree(value)); }

std::string toJsonText(const StoreRequest& request) {
  // Filled straight from members() to keep the request's own order, which a detour through a Value
  // map would lose. Nested maps still come out in the order of asMap().
  Ordered map = Ordered::object();
  for (const auto& [key, value] : request.members()) map[key] = toTree(value);
  return dump(map);
}

channel::Value fromJsonText(std::string_view text) {
  try {
    // parse() must consume the whole text, so an empty text or a second value after the first
    // throws.
    return fromTree(nlohmann::json::parse(text));
  } catch (const nlohmann::json::exception& error) {
    throw JsonValueError(error.what());
  }
}

}  // namespace quendrile::native
