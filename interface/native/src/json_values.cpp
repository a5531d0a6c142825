#include "interface/native/json_values.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "interface/native/decode_errors.h"

namespace quendrile::native {

using channel::Value;

namespace {

Value convert(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::boolean:
      return Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return Value(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const auto number = json.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<double>(number));
      return Value(static_cast<std::int64_t>(number));
    }
    case nlohmann::json::value_t::number_float:
      return Value(json.get<double>());
    case nlohmann::json::value_t::string:
      return Value(json.get<std::string>());
    case nlohmann::json::value_t::array: {
      Value::List list;
      list.reserve(json.size());
      for (const auto& item : json) list.push_back(convert(item));
      return Value(std::move(list));
    }
    case nlohmann::json::value_t::object: {
      Value::Map map;
      for (const auto& [key, item] : json.items()) map.emplace(key, convert(item));
      return Value(std::move(map));
    }
    default:
      return Value();
  }
}

nlohmann::json toJson(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return nullptr;
    case Value::Kind::boolean:
      return value.asBool();
    case Value::Kind::integer:
      return value.asInt();
    case Value::Kind::floating:
      return value.asDouble();
    case Value::Kind::text:
      return value.asText();
    case Value::Kind::list: {
      auto list = nlohmann::json::array();
      for (const Value& item : value.asList()) list.push_back(toJson(item));
      return list;
    }
    case Value::Kind::map: {
      auto map = nlohmann::json::object();
      for (const auto& [key, item] : value.asMap()) map[key] = toJson(item);
      return map;
    }
  }
  return nullptr;
}

std::string realText(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

Value valueFromJsonText(std::string_view json) {
  nlohmann::json tree;
  try {
    tree = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& error) {
    throw TypeError(std::string("the answer is not JSON: ") + error.what());
  }
  return convert(tree);
}

std::string placeholderText(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::text:
      return value.asText();
    case Value::Kind::integer:
      return std::to_string(value.asInt());
    case Value::Kind::floating:
      return realText(value.asDouble());
    case Value::Kind::boolean:
      return value.asBool() ? "true" : "false";
    case Value::Kind::null:
      return "null";
    default:
      return toJson(value).dump();
  }
}

}  // namespace quendrile::native
