/*
 * Converts JSON text to channel values, and values back to text. For parsing, nlohmann's event
 * parser drives a ValueBuilder, which assembles the result on its own stack; syntax errors and
 * excessive nesting both surface as TypeError. In the other direction, placeholderText writes
 * simple values directly and sends lists and maps through toJson and the library's dump.
 */
#include "interface/native/json_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "interface/native/decode_errors.h"
#include "platform/files/files.h"

namespace quendrile::native {

using channel::Value;

namespace {

// Builds the value straight from the parser's events, without recursion: open arrays and
// maps wait on a stack whose height is the nesting bound.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return put(Value()); }
  bool boolean(bool value) override { return put(Value(value)); }
  bool number_integer(number_integer_t value) override {
    return put(Value(static_cast<std::int64_t>(value)));
  }
  bool number_unsigned(number_unsigned_t value) override {
    // A number beyond the signed 64-bit range is kept as a double, at the cost of exact digits,
    // because a cast would turn it negative. 9223372036854775807 stays an integer; one more
    // becomes a double.
    if (value > static_cast<std::uint64_t>(INT64_MAX))
      return put(Value(static_cast<double>(value)));
    return put(Value(static_cast<std::int64_t>(value)));
  }
  bool number_float(number_float_t value, const string_t&) override { return put(Value(value)); }
  bool string(string_t& value) override { return put(Value(std::move(value))); }
  bool binary(binary_t&) override { return put(Value()); }
  bool start_object(std::size_t) override {
    // keys_ holds one slot for each open map, so the key an outer map is waiting on survives while
    // an inner map is read.
    keys_.emplace_back();
    return open(Value(Value::Map{}));
  }
  bool key(string_t& value) override {
    keys_.back() = std::move(value);
    return true;
  }
  bool end_object() override {
    // The inner key must go before close() runs, because close() stores the finished map in its
    // parent under keys_.back(), which by then has to be the parent's key.
    keys_.pop_back();
    return close();
  }
  bool start_array(std::size_t) override { return open(Value(Value::List{})); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // Returning false stops the parser; the text is kept for valueFromJsonText to report.
    failure_ = error.what();
    return false;
  }

  const std::string& failure() const { return failure_; }
  Value take() { return std::move(root_); }

 private:
  bool open(Value container) {
    // The check comes before the push, so exactly kMaxJsonDepth containers may be open at once and
    // the next one is refused. Simple values do not count.
    if (open_.size() >= kMaxJsonDepth) {
      failure_ = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    open_.push_back(std::move(container));
    return true;
  }
  bool close() {
    // The container leaves the stack before put() runs, so that put() sees the parent, or an empty
    // stack when this was the root.
    Value done = std::move(open_.back());
    open_.pop_back();
    return put(std::move(done));
  }
  bool put(Value value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (open_.back().isList()) {
      open_.back().asList().push_back(std::move(value));
    } else {
      // A repeated key keeps its last value.
      open_.back().asMap().insert_or_assign(keys_.back(), std::move(value));
    }
    return true;
  }

  std::vector<Value> open_;
  std::vector<std::string> keys_;
  Value root_;
  std::string failure_;
};

// This direction is recursive, so its stack use grows with the nesting of the value.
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

// to_chars gives the shortest text that reads back as the same number. A whole number gets ".0" to
// stay recognizable as a real: 3.0 is first written as "3", then becomes "3.0", while "1e+30" is
// left alone. NaN and the infinities are handled first, since they have no digits to extend.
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
  ValueBuilder builder;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(json, &builder);
  } catch (const nlohmann::json::exception& error) {
    throw TypeError(std::string("the answer is not JSON: ") + error.what());
  }
  if (!parsed) throw TypeError("the answer is not JSON: " + builder.failure());
  return builder.take();
}

// Empty when readFile returns no text; text that is read but does not parse throws TypeError
// instead.
std::optional<Value> valueFromJsonFile(const std::string& path, std::size_t maxBytes) {
  const std::optional<std::string> text = platform::files::readFile(path, maxBytes);
  if (!text) return std::nullopt;
  return valueFromJsonText(*text);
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
      // Inside a list or map the library's rules apply, so a NaN there is written as null,
      // although a NaN on its own gives "NaN".
      return toJson(value).dump();
  }
}

}  // namespace quendrile::native
