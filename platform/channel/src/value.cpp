/*
 * Reads dynamic values without throwing on a kind mismatch, and renders them as text for people to
 * read. The lookups return null or no value when the kind does not fit, so callers can probe
 * arguments directly. `describe` calls itself for nested lists and maps.
 */
#include "platform/channel/value.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace quendrile::channel {

const Value* Value::find(std::string_view key) const {
  if (!isMap()) return nullptr;
  const auto& members = asMap();
  auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

std::optional<bool> Value::boolValue() const {
  if (!isBool()) return std::nullopt;
  return asBool();
}

std::optional<std::string> Value::textValue() const {
  if (!isText()) return std::nullopt;
  return asText();
}

std::optional<std::int64_t> Value::int64Value() const {
  if (isInt()) return asInt();
  if (!isDouble()) return std::nullopt;
  const double value = asDouble();
  // Infinity equals its own truncation, so it needs the separate finite test. 3.0 passes and gives
  // 3, while 2.5 gives no value.
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  // -2^63 is exact as a double; 2^63 is the first double out of range.
  constexpr double lowest = -9223372036854775808.0;
  constexpr double beyond = 9223372036854775808.0;
  // The range is checked before the cast, because converting an out-of-range double to an integer
  // is undefined behaviour.
  if (value < lowest || value >= beyond) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::string_view kindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::null:
      return "null";
    case Value::Kind::boolean:
      return "boolean";
    case Value::Kind::integer:
      return "integer";
    case Value::Kind::floating:
      return "double";
    case Value::Kind::text:
      return "text";
    case Value::Kind::list:
      return "list";
    case Value::Kind::map:
      return "map";
  }
  return "unknown";
}

std::string describe(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return "null";
    case Value::Kind::boolean:
      return value.asBool() ? "true" : "false";
    case Value::Kind::integer:
      return std::to_string(value.asInt());
    case Value::Kind::floating: {
      char buffer[40];
      // 17 significant digits are enough to tell any two doubles apart.
      std::snprintf(buffer, sizeof buffer, "%.17g", value.asDouble());
      std::string text = buffer;
      // Keeps doubles distinct from integers: 1.0 prints as "1" and becomes "1.0". Exponents,
      // "nan" and "inf" contain one of the searched letters and stay as they are.
      if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
      return text;
    }
    case Value::Kind::text:
      return "\"" + value.asText() + "\"";
    case Value::Kind::list: {
      std::string text = "[";
      for (const auto& element : value.asList()) {
        // A length above 1 means something already follows the bracket, so a separator is due.
        if (text.size() > 1) text += ", ";
        text += describe(element);
      }
      return text + "]";
    }
    case Value::Kind::map: {
      std::string text = "{";
      for (const auto& [key, member] : value.asMap()) {
        if (text.size() > 1) text += ", ";
        text += key + ": " + describe(member);
      }
      return text + "}";
    }
  }
  return {};
}

}  // namespace quendrile::channel
