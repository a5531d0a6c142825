// Failure details of the strict JSON reader: the exception it throws and the builders of
// its standard texts ("missing field `x`", "invalid type: ..., expected ...", positions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::json {

// Where the reader stopped: line counted from 1, column counted in bytes from 1 within the
// line (0 when nothing of the line has been read yet).
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// A read failure. detail() is the bare text ("missing field `id`"); what() adds
// " at line L column C" when the failure carries a position.
class Error : public std::runtime_error {
 public:
  explicit Error(std::string detail);
  Error(std::string detail, Position at);

  const std::string& detail() const noexcept { return detail_; }
  const std::optional<Position>& position() const noexcept { return position_; }

 private:
  std::string detail_;
  std::optional<Position> position_;
};

// Builders of the standard details. `names` lists are rendered as "`a`", "`a` or `b`" or
// "one of `a`, `b`, `c`".
namespace message {
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_field(std::string_view key, const std::vector<std::string_view>& expected);
std::string unknown_variant(std::string_view value, const std::vector<std::string_view>& expected);
std::string invalid_type(std::string_view unexpected, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string one_of(const std::vector<std::string_view>& names);
}  // namespace message

// Descriptions of a value found where another was expected, as used in {0} of
// "invalid type: {0}, expected {1}".
namespace describe {
std::string null();                         // null
std::string boolean(bool value);            // boolean `true`
std::string integer(std::uint64_t value);   // integer `5`
std::string integer(std::int64_t value);    // integer `-5`
std::string floating(double value);         // floating point `1.5`, `1000.0`, `-0.0`, `1e300`
std::string string(std::string_view text);  // string "a\"b"
std::string sequence();                     // sequence
std::string map();                          // map
// The text in double quotes with quotes, backslashes and control characters escaped by a
// backslash (\", \\, \n, \t, \r, \0, \u{1b}, also DEL, C1 and invisible format characters);
// bytes that are not UTF-8 are copied unchanged. Used by describe::string and by callers
// that quote a refused word.
std::string quoted(std::string_view text);
}  // namespace describe

}  // namespace quendrile::json
