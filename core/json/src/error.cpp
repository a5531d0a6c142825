/*
 * Words the failures of JSON reading and defines the exception that carries them. The describe
 * functions name the value that was met, the message functions join that name to what was
 * expected, and Error stores the finished sentence, with a position when it is given one. Nothing
 * here keeps state between calls. Input text is escaped by quoted() when it is described as a
 * string value, while keys and variant names stand unescaped between backticks.
 */
#include "core/json/error.h"

#include <cstdio>
#include <limits>

#include "core/json/write.h"
#include "core/unicode/utf8.h"

namespace quendrile::json {
namespace {

std::string with_position(const std::string& detail, Position at) {
  return detail + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// Characters written as \u{..} in a quoted description besides the C0 controls: DEL, the C1
// controls and the invisible format characters that would hide in a message.
bool invisible(char32_t c) {
  return c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0xad || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) || c == 0xfeff;
}

}  // namespace

// The base is initialised before the members, so runtime_error copies the text before detail_
// moves it away.
Error::Error(std::string detail) : std::runtime_error(detail), detail_(std::move(detail)) {}

Error::Error(std::string detail, Position at)
    : std::runtime_error(with_position(detail, at)), detail_(std::move(detail)), position_(at) {}

namespace message {

// One name gives "`a`", two give "`a` or `b`", three give "one of `a`, `b`, `c`". An empty list
// would give "one of " with nothing after it, so unknown_field() and unknown_variant() handle that
// case before they call this.
std::string one_of(const std::vector<std::string_view>& names) {
  std::string out;
  if (names.size() == 1) {
    out.append("`").append(names[0]).append("`");
  } else if (names.size() == 2) {
    out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
  } else {
    out.append("one of ");
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out.append(", ");
      out.append("`").append(names[i]).append("`");
    }
  }
  return out;
}

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::string unknown_field(std::string_view key, const std::vector<std::string_view>& expected) {
  std::string out = "unknown field `" + std::string(key) + "`, ";
  if (expected.empty()) return out + "there are no fields";
  return out + "expected " + one_of(expected);
}

std::string unknown_variant(std::string_view value, const std::vector<std::string_view>& expected) {
  std::string out = "unknown variant `" + std::string(value) + "`, ";
  if (expected.empty()) return out + "there are no variants";
  return out + "expected " + one_of(expected);
}

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  return "invalid type: " + std::string(unexpected) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  return "invalid value: " + std::string(unexpected) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

}  // namespace message

namespace describe {

std::string null() { return "null"; }
std::string boolean(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string integer(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string floating(double value) {
  std::string text;
  // NaN is the one value that differs from itself. It and both infinities are named here, so
  // format_f64() receives finite values only.
  if (value != value) {
    text = "NaN";
  } else if (value == std::numeric_limits<double>::infinity()) {
    text = "inf";
  } else if (value == -std::numeric_limits<double>::infinity()) {
    text = "-inf";
  } else {
    text = format_f64(value);
  }
  return "floating point `" + text + "`";
}
std::string string(std::string_view text) { return "string " + quoted(text); }
std::string sequence() { return "sequence"; }
std::string map() { return "map"; }

// Walks the text one scalar at a time and copies, escapes or passes on its bytes. The result
// always has its surrounding quotes, so an empty text gives two quotes.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const unicode::Scalar scalar = unicode::scalar_at(text, i, unicode::IllFormed::each_byte);
    // From here i is the end of this scalar and start its beginning; the copies below rely on
    // both.
    i += scalar.length;
    if (!scalar.well_formed) {
      // Ill-formed bytes are copied as they are: they stand for no character to escape.
      out.append(text.substr(start, scalar.length));
      continue;
    }
    const char32_t c = scalar.value;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || invisible(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          // Copies the scalar's original bytes, so multi-byte characters need no encoding again.
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace describe
}  // namespace quendrile::json
