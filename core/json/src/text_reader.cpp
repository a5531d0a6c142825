/*
 * Parses JSON text by pulling: value() returns the token at the cursor, and for an array or object
 * the caller then calls enter() and loops over next_element() or next_key(), reading one value()
 * per turn. The methods share the offset pos_, while frames_ holds one entry per open container
 * until its closing bracket is met. value() consumes a scalar whole but leaves an opening bracket
 * for enter(). skip() and hold() run the same loop recursively, and finish() checks that only
 * whitespace is left.
 */
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <system_error>

#include "core/json/reader.h"
#include "core/unicode/utf8.h"

namespace quendrile::json {
namespace {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The token of an integer without fraction or exponent, when it fits: unsigned for
// non-negative numbers, negative down to INT64_MIN. False for -0 and other values.
bool integer_token(bool negative, std::uint64_t magnitude, Token& t) {
  if (!negative) {
    t.kind = Kind::Unsigned;
    t.unsigned_value = magnitude;
    return true;
  }
  // 2^63 passes because INT64_MIN has that magnitude. Anything larger becomes a floating value,
  // and so does -0, whose sign an integer would lose.
  if (magnitude == 0 || magnitude > (std::uint64_t{1} << 63)) return false;
  t.kind = Kind::Negative;
  // Negating as unsigned avoids signed overflow: for 5 it gives 2^64 - 5, which converts to -5,
  // and 2^63 maps to itself and converts to INT64_MIN.
  t.negative_value = static_cast<std::int64_t>(~magnitude + 1);
  return true;
}

// The decimal exponent of the first significant digit of an unsigned JSON number whose
// value is out of range: above 0 for a value too large, else one too small. Exponents are
// read up to a billion, far beyond any double.
long long decimal_magnitude(const char* p, const char* end) {
  long long int_digits = 0;
  long long frac_zeros = 0;
  bool nonzero_int = false;
  while (p < end && is_digit(*p)) {
    if (*p != '0' || nonzero_int) {
      nonzero_int = true;
      ++int_digits;
    }
    ++p;
  }
  if (p < end && *p == '.') {
    ++p;
    while (p < end && *p == '0') {
      ++frac_zeros;
      ++p;
    }
    while (p < end && is_digit(*p)) ++p;
  }
  long long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool neg_exp = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    while (p < end && is_digit(*p)) {
      // Once a billion is reached the digits are consumed but no longer added, so a very long
      // exponent cannot overflow.
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (neg_exp) exponent = -exponent;
  }
  // 12e400 gives 400 + 2 = 402; 0.00123e-400 gives -400 - 2 = -402.
  return nonzero_int ? exponent + int_digits : exponent - frac_zeros;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TextReader::TextReader(std::string_view text) : text_(text) { frames_.reserve(16); }

// Rescans the text from the start on each call. Columns count bytes, not characters, so a two-byte
// UTF-8 character advances the column by 2.
Position TextReader::position_of(std::size_t offset) const {
  Position p;
  const std::size_t end = std::min(offset, text_.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++p.line;
      p.column = 0;
    } else {
      ++p.column;
    }
  }
  return p;
}

Position TextReader::position() const { return position_of(pos_); }

// Used once the offending byte is consumed, so that pos_, just past it, counts it in the column.
void TextReader::syntax(const char* detail) { throw Error(detail, position_of(pos_)); }

// Used while the offending byte is still unread: adding one counts it as syntax() would, and the
// clamp covers the end of the text. In `[1 2]` the 2 is at offset 3, so the error is placed at
// offset 4.
void TextReader::syntax_peek(const char* detail) {
  throw Error(detail, position_of(std::min(pos_ + 1, text_.size())));
}

void TextReader::raise(std::string detail) { throw Error(std::move(detail), position()); }

void TextReader::raise_extra_elements(std::size_t /*expected*/) {
  syntax_peek("trailing characters");
}

void TextReader::skip_space() {
  while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
}

void TextReader::finish() {
  skip_space();
  if (pos_ < text_.size()) syntax_peek("trailing characters");
}

// Runs at the start of the value() after a key, so a missing colon is reported there and not by
// next_key().
void TextReader::read_colon() {
  skip_space();
  if (pos_ >= text_.size()) syntax_peek("EOF while parsing an object");
  if (text_[pos_] != ':') syntax_peek("expected `:`");
  ++pos_;
  colon_pending_ = false;
}

// A string token may view scratch_, which the next string with an escape overwrites, so it must be
// copied if it has to last. After an array or object token pos_ is still on the bracket, and
// enter(), skip() or hold() must follow.
Token TextReader::value() {
  if (colon_pending_) read_colon();
  skip_space();
  if (pos_ >= text_.size()) syntax_peek("EOF while parsing a value");
  Token t;
  switch (text_[pos_]) {
    case 'n':
      ++pos_;
      read_literal("ull", 3);
      t.kind = Kind::Null;
      break;
    case 't':
      ++pos_;
      read_literal("rue", 3);
      t.kind = Kind::Boolean;
      t.boolean = true;
      break;
    case 'f':
      ++pos_;
      read_literal("alse", 4);
      t.kind = Kind::Boolean;
      break;
    case '"':
      t.kind = Kind::String;
      t.string = read_string();
      break;
    case '[':
      t.kind = Kind::Array;
      break;
    case '{':
      t.kind = Kind::Object;
      break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      read_number(t);
      break;
    default:
      syntax_peek("expected value");
  }
  return t;
}

void TextReader::read_literal(const char* rest, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (pos_ >= text_.size()) syntax("EOF while parsing a value");
    if (text_[pos_++] != rest[i]) syntax("expected ident");
  }
}

void TextReader::enter(const Token& container) {
  // skip() and hold() pass here once per nesting level, so this limit also bounds their recursion.
  // Checking before pos_ moves lets the error point at the bracket.
  if (frames_.size() + 1 > kMaxDepth) syntax_peek("recursion limit exceeded");
  ++pos_;
  frames_.push_back(Frame{container.kind == Kind::Object, true});
}

bool TextReader::next_element() {
  Frame& f = frames_.back();
  skip_space();
  if (pos_ >= text_.size()) syntax_peek("EOF while parsing a list");
  const char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    frames_.pop_back();
    return false;
  }
  // The first element needs no comma, and what stands here is not checked: for `[,1]` this returns
  // true and value() then fails on the comma.
  if (f.first) {
    f.first = false;
    return true;
  }
  if (c != ',') syntax_peek("expected `,` or `]`");
  ++pos_;
  skip_space();
  if (pos_ >= text_.size()) syntax_peek("EOF while parsing a value");
  if (text_[pos_] == ']') syntax_peek("trailing comma");
  return true;
}

// On true the cursor is past the key and value() must come next. The key may view scratch_, so it
// has to be used or copied before a value is read.
bool TextReader::next_key(std::string_view& key) {
  Frame& f = frames_.back();
  skip_space();
  if (pos_ >= text_.size()) syntax_peek("EOF while parsing an object");
  char c = text_[pos_];
  if (c == '}') {
    ++pos_;
    frames_.pop_back();
    return false;
  }
  if (!f.first) {
    if (c != ',') syntax_peek("expected `,` or `}`");
    ++pos_;
    skip_space();
    if (pos_ >= text_.size()) syntax_peek("EOF while parsing a value");
    c = text_[pos_];
    if (c == '}') syntax_peek("trailing comma");
  }
  f.first = false;
  if (c != '"') syntax_peek("key must be a string");
  key = read_string();
  colon_pending_ = true;
  return true;
}

// value() has already consumed a scalar, so only containers need work. Their content is still
// parsed in full, so malformed text inside a skipped value raises an error.
void TextReader::skip(const Token& token) {
  if (token.kind == Kind::Array) {
    enter(token);
    while (next_element()) skip(value());
  } else if (token.kind == Kind::Object) {
    enter(token);
    std::string_view key;
    while (next_key(key)) skip(value());
  }
}

Held TextReader::hold(const Token& t) {
  Held h;
  h.kind = t.kind;
  switch (t.kind) {
    case Kind::Null:
      break;
    case Kind::Boolean:
      h.boolean = t.boolean;
      break;
    case Kind::Unsigned:
      h.unsigned_value = t.unsigned_value;
      break;
    case Kind::Negative:
      h.negative_value = t.negative_value;
      break;
    case Kind::Floating:
      h.floating = t.floating;
      break;
    case Kind::String:
      h.string.assign(t.string);
      break;
    case Kind::Array: {
      // Elements gather on a stack shared by all levels and move into a vector of the
      // exact size at the end: no growth, no spare capacity.
      enter(t);
      // An index marks where this level starts, since nested calls push to the same vector and may
      // reallocate it. For `[1,[2,3]]` the inner base is 1; the inner call moves 2 and 3 out and
      // shrinks the stack back to 1 before its array is pushed.
      const std::size_t base = element_stack_.size();
      while (next_element()) {
        Held element = hold(value());
        element_stack_.push_back(std::move(element));
      }
      h.elements.reserve(element_stack_.size() - base);
      std::move(element_stack_.begin() + static_cast<std::ptrdiff_t>(base), element_stack_.end(),
                std::back_inserter(h.elements));
      element_stack_.resize(base);
      break;
    }
    case Kind::Object: {
      enter(t);
      const std::size_t base = member_stack_.size();
      std::string_view key;
      while (next_key(key)) {
        HeldMember m;
        // Copied before value() runs, which may overwrite the scratch_ the key points into.
        m.key.assign(key);
        m.value = hold(value());
        member_stack_.push_back(std::move(m));
      }
      h.members.reserve(member_stack_.size() - base);
      std::move(member_stack_.begin() + static_cast<std::ptrdiff_t>(base), member_stack_.end(),
                std::back_inserter(h.members));
      member_stack_.resize(base);
      break;
    }
  }
  return h;
}

std::string_view TextReader::read_string() {
  ++pos_;  // opening quote
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  const char* data = text_.data();
  // Fast path: no escape, the text is a slice of the input.
  while (true) {
    if (pos_ >= size) syntax("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(data[pos_]);
    if (c == '"') {
      ++pos_;
      return text_.substr(start, pos_ - 1 - start);
    }
    if (c == '\\') break;
    if (c < 0x20) {
      ++pos_;
      syntax("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c < 0x80) {
      ++pos_;
      continue;
    }
    const std::size_t n = unicode::well_formed_length(text_, pos_);
    if (n == 0) {
      ++pos_;
      syntax("invalid unicode code point");
    }
    pos_ += n;
  }
  // Entered at the first backslash: the plain text before it is copied, and pos_ stays on the
  // backslash for read_escape().
  scratch_.assign(text_.substr(start, pos_ - start));
  while (true) {
    if (pos_ >= size) syntax("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(data[pos_]);
    if (c == '"') {
      ++pos_;
      return scratch_;
    }
    if (c == '\\') {
      read_escape();
      continue;
    }
    if (c < 0x20) {
      ++pos_;
      syntax("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // A run of plain characters is appended at once.
    const std::size_t run = pos_;
    while (pos_ < size) {
      const auto d = static_cast<unsigned char>(data[pos_]);
      if (d == '"' || d == '\\' || d < 0x20) break;
      if (d < 0x80) {
        ++pos_;
        continue;
      }
      const std::size_t n = unicode::well_formed_length(text_, pos_);
      if (n == 0) {
        scratch_.append(data + run, pos_ - run);
        ++pos_;
        syntax("invalid unicode code point");
      }
      pos_ += n;
    }
    scratch_.append(data + run, pos_ - run);
  }
}

std::uint16_t TextReader::read_hex4() {
  if (pos_ + 4 > text_.size()) {
    pos_ = text_.size();
    syntax("EOF while parsing a string");
  }
  unsigned value = 0;
  bool ok = true;
  for (std::size_t i = 0; i < 4; ++i) {
    const int h = hex_value(text_[pos_ + i]);
    if (h < 0) ok = false;
    value = value * 16 + static_cast<unsigned>(h < 0 ? 0 : h);
  }
  // All four characters are consumed before a bad one is reported, so the position does not depend
  // on which one it was.
  pos_ += 4;
  if (!ok) syntax("invalid escape");
  return static_cast<std::uint16_t>(value);
}

void TextReader::read_escape() {
  ++pos_;  // backslash
  if (pos_ >= text_.size()) syntax("EOF while parsing a string");
  const char c = text_[pos_++];
  switch (c) {
    case '"':
      scratch_ += '"';
      return;
    case '\\':
      scratch_ += '\\';
      return;
    case '/':
      scratch_ += '/';
      return;
    case 'b':
      scratch_ += '\b';
      return;
    case 'f':
      scratch_ += '\f';
      return;
    case 'n':
      scratch_ += '\n';
      return;
    case 'r':
      scratch_ += '\r';
      return;
    case 't':
      scratch_ += '\t';
      return;
    case 'u':
      break;
    default:
      syntax("invalid escape");
  }
  const std::uint16_t first = read_hex4();
  // Only a leading surrogate, 0xd800 to 0xdbff, goes on to need a second escape; a trailing one
  // cannot come first.
  if (first >= 0xdc00 && first <= 0xdfff) syntax("lone leading surrogate in hex escape");
  if (first < 0xd800 || first > 0xdbff) {
    unicode::append_utf8(scratch_, first);
    return;
  }
  if (pos_ >= text_.size()) syntax("EOF while parsing a string");
  if (text_[pos_++] != '\\') syntax("unexpected end of hex escape");
  if (pos_ >= text_.size()) syntax("EOF while parsing a string");
  if (text_[pos_++] != 'u') syntax("unexpected end of hex escape");
  const std::uint16_t second = read_hex4();
  if (second < 0xdc00 || second > 0xdfff) syntax("lone leading surrogate in hex escape");
  unicode::append_utf8(
      scratch_, 0x10000 + ((static_cast<char32_t>(first) - 0xd800) << 10) + (second - 0xdc00));
}

// Scans the grammar once while building the integer, and parses the same span again as a double
// only when no integer token fits. A fraction or exponent forces floating, so 1.0 and 1e2 are not
// integers.
void TextReader::read_number(Token& t) {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  bool overflow = false;
  const std::uint64_t significand = read_integer_digits(overflow);
  const bool fraction = read_fraction();
  const bool exponent = read_exponent();
  if (!fraction && !exponent && !overflow && integer_token(negative, significand, t)) return;
  // Floating value (also -0 and integers beyond the 64-bit ranges).
  t.kind = Kind::Floating;
  t.floating = read_floating(start, negative);
}

std::uint64_t TextReader::read_integer_digits(bool& overflow) {
  const std::size_t size = text_.size();
  if (pos_ >= size) syntax("invalid number");
  const char first = text_[pos_++];
  if (first == '0') {
    // JSON allows no leading zeros, so 01 is an error.
    if (pos_ < size && is_digit(text_[pos_])) syntax_peek("invalid number");
    return 0;
  }
  if (first < '1' || first > '9') syntax("invalid number");
  auto significand = static_cast<std::uint64_t>(first - '0');
  while (pos_ < size && is_digit(text_[pos_])) {
    const auto d = static_cast<std::uint64_t>(text_[pos_] - '0');
    // Checked before multiplying. For 18446744073709551616 the last step has 1844674407370955161 >
    // (UINT64_MAX - 6) / 10, so it overflows, while a final 5 still fits. The wrapped result is
    // then ignored by read_number().
    if (significand > (UINT64_MAX - d) / 10) overflow = true;
    significand = significand * 10 + d;
    ++pos_;
  }
  return significand;
}

bool TextReader::read_fraction() {
  const std::size_t size = text_.size();
  if (pos_ >= size || text_[pos_] != '.') return false;
  ++pos_;
  if (pos_ >= size) syntax_peek("EOF while parsing a value");
  if (!is_digit(text_[pos_])) syntax_peek("invalid number");
  while (pos_ < size && is_digit(text_[pos_])) ++pos_;
  return true;
}

bool TextReader::read_exponent() {
  const std::size_t size = text_.size();
  if (pos_ >= size || (text_[pos_] != 'e' && text_[pos_] != 'E')) return false;
  ++pos_;
  if (pos_ < size && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
  if (pos_ >= size) syntax("EOF while parsing a value");
  if (!is_digit(text_[pos_++])) syntax("invalid number");
  while (pos_ < size && is_digit(text_[pos_])) ++pos_;
  return true;
}

// Parses the span from start to pos_, whose grammar the scanning methods have already checked;
// from_chars alone would also take forms such as `1.` or `inf`.
double TextReader::read_floating(std::size_t start, bool negative) {
  const char* begin = text_.data() + start;
  const char* end = text_.data() + pos_;
  double value = 0.0;
  const auto result = std::from_chars(begin, end, value);
  // from_chars reports one error for both directions, so decimal_magnitude() tells them apart:
  // 1e400 gives 401 and fails, -1e-400 gives -399 and becomes -0.0.
  if (result.ec == std::errc::result_out_of_range) {
    // Too large fails; too small reads as zero of the number's sign.
    if (decimal_magnitude(begin + (negative ? 1 : 0), end) > 0) syntax("number out of range");
    return negative ? -0.0 : 0.0;
  }
  if (result.ec != std::errc() || result.ptr != end) syntax("invalid number");
  return value;
}

}  // namespace quendrile::json
