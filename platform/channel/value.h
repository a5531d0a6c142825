// The values a method channel carries: exactly the standard codec's kinds (null, Boolean,
// signed 64-bit integer, double, text, list, map with text keys), integer and double apart.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quendrile::channel {

class Value {
 public:
  using List = std::vector<Value>;
  using Map = std::map<std::string, Value, std::less<>>;
  enum class Kind { null, boolean, integer, floating, text, list, map };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : data_(value) {}
  // Every integer type becomes the 64-bit integer kind; never a double.
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                          !std::is_same_v<I, char>,
                                      int> = 0>
  Value(I value) : data_(static_cast<std::int64_t>(value)) {}
  Value(double value) : data_(value) {}
  Value(std::string value) : data_(std::move(value)) {}
  Value(std::string_view value) : data_(std::string(value)) {}
  Value(const char* value) : data_(std::string(value)) {}
  Value(List value) : data_(std::move(value)) {}
  Value(Map value) : data_(std::move(value)) {}

  // A map from key/value pairs: Value::map({{"state", "idle"}}).
  static Value map(std::initializer_list<std::pair<const std::string, Value>> entries) {
    return Value(Map(entries));
  }
  static Value list(std::initializer_list<Value> elements) { return Value(List(elements)); }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::null; }
  bool isBool() const { return kind() == Kind::boolean; }
  bool isInt() const { return kind() == Kind::integer; }
  bool isDouble() const { return kind() == Kind::floating; }
  bool isText() const { return kind() == Kind::text; }
  bool isList() const { return kind() == Kind::list; }
  bool isMap() const { return kind() == Kind::map; }

  // The payload of the matching kind; std::bad_variant_access for another kind.
  bool asBool() const { return std::get<bool>(data_); }
  std::int64_t asInt() const { return std::get<std::int64_t>(data_); }
  double asDouble() const { return std::get<double>(data_); }
  const std::string& asText() const { return std::get<std::string>(data_); }
  const List& asList() const { return std::get<List>(data_); }
  List& asList() { return std::get<List>(data_); }
  const Map& asMap() const { return std::get<Map>(data_); }
  Map& asMap() { return std::get<Map>(data_); }

  // The member of a map, or nullptr when this is no map or has no such key.
  const Value* find(std::string_view key) const;

  // Typed reads that count a value of another kind as absent.
  std::optional<bool> boolValue() const;
  std::optional<std::string> textValue() const;
  // A signed 64-bit integer from any number: an integer as it is; a double only when it is
  // finite, integral and in range; anything else is absent.
  std::optional<std::int64_t> int64Value() const;

  // Equal when of the same kind with equal payloads: 1 and 1.0 differ.
  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map> data_;
};

// The name of a kind, for messages and test output.
std::string_view kindName(Value::Kind kind);
// A compact, readable rendering (texts quoted, doubles always with a point).
std::string describe(const Value& value);

}  // namespace quendrile::channel
