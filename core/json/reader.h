// Pull readers of one JSON value: straight from text (strict syntax, positioned failures,
// 127-level nesting limit), from a held value or from a value tree (failures unpositioned).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/error.h"
#include "core/json/value.h"

namespace quendrile::json {

// The most levels of arrays and objects a text may nest, the outermost included; the next
// level is refused ("recursion limit exceeded") before its contents are read.
inline constexpr std::size_t kMaxDepth = 127;

// The start of one value. A scalar has been read whole; an Array or Object has only been
// looked at: call Reader::enter() to read its contents or Reader::skip() to pass over it.
struct Token {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double floating = 0.0;
  // Kind::String: the decoded text, valid until the next call on the reader.
  std::string_view string;
};

// The description of a token for "invalid type: {0}, ..." ("integer `5`", "map", ...).
std::string describe_token(const Token& token);

// Common interface of the three readers. Usage:
//   Token t = r.value();
//   if (t.kind == Kind::Object) { r.enter(t); std::string_view k; while (r.next_key(k)) {...} }
// Inside an object, after next_key() the member's value is read with value(); inside an
// array, next_element() says whether another element follows.
class Reader {
 public:
  virtual ~Reader() = default;

  // Reads the next value (a scalar whole, a container's start only).
  virtual Token value() = 0;
  // Enters the Array or Object that value() returned.
  virtual void enter(const Token& container) = 0;
  // Inside an array: true when another element follows; false after the closing bracket.
  virtual bool next_element() = 0;
  // Inside an object: true and the key (valid until the next call) when another member
  // follows; false after the closing brace.
  virtual bool next_key(std::string_view& key) = 0;
  // Passes over the container that value() returned without entering it (no-op for a scalar).
  virtual void skip(const Token& token) = 0;
  // The rest of the value that value() returned, in held form.
  virtual Held hold(const Token& token) = 0;

  // Fails with the detail, positioned at the last character read when the reader reads text.
  [[noreturn]] void fail(std::string detail);
  // Fails an array form that holds more than `expected` elements; called when
  // next_element() has said that element number `expected` + 1 follows.
  [[noreturn]] void fail_extra_elements(std::size_t expected);
  // Whether failures carry positions (text readers).
  virtual bool positioned() const = 0;
  // Number of elements or members of the container just entered, when known (else 0).
  virtual std::size_t size_hint() const { return 0; }
  // Moves the text of the string that value() returned last into `out` when the reader
  // owns it (a consuming HeldReader); false when the caller must copy Token::string.
  virtual bool take_string(std::string& /*out*/) { return false; }

  // Reads and drops the next value.
  void skip_value() { skip(value()); }
  // Fails with "invalid type: <token>, expected <expected>".
  [[noreturn]] void fail_type(const Token& token, std::string_view expected);

 protected:
  // Throw the reader's Error; they never return.
  virtual void raise(std::string detail) = 0;
  virtual void raise_extra_elements(std::size_t expected) = 0;
};

// Strict reader of JSON text. Only space, tab, line feed and carriage return are white
// space; raw control characters in strings, lone surrogate escapes, invalid UTF-8, leading
// zeros and nesting beyond kMaxDepth are refused. Positions count lines from 1 and bytes
// within the line from 1.
class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view text);

  Token value() override;
  void enter(const Token& container) override;
  bool next_element() override;
  bool next_key(std::string_view& key) override;
  void skip(const Token& token) override;
  Held hold(const Token& token) override;
  bool positioned() const override { return true; }

  // After the value: only white space may follow, else "trailing characters".
  void finish();
  // Position of the last character read.
  Position position() const;

 protected:
  void raise(std::string detail) override;
  void raise_extra_elements(std::size_t expected) override;

 private:
  struct Frame {
    bool object;
    bool first;
  };
  [[noreturn]] void syntax(const char* detail);       // at the last character read
  [[noreturn]] void syntax_peek(const char* detail);  // at the next character
  void skip_space();
  void read_colon();
  std::string_view read_string();
  void read_escape();
  void read_number(Token& token);
  // Parts of a number: each reads its part at pos_, or nothing (false) when it is absent.
  std::uint64_t read_integer_digits(bool& overflow);
  bool read_fraction();
  bool read_exponent();
  // The double of the number text from `start` to pos_; fails when it is too large.
  double read_floating(std::size_t start, bool negative);
  void read_literal(const char* rest, std::size_t length);
  std::uint16_t read_hex4();
  Position position_of(std::size_t offset) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  bool colon_pending_ = false;
  std::vector<Frame> frames_;
  std::string scratch_;
  std::vector<Held> element_stack_;       // elements of the arrays being held
  std::vector<HeldMember> member_stack_;  // members of the objects being held
};

// Reader of a held value: failures carry no position; a too long array form fails with
// "invalid length N, expected M elements in sequence".
class HeldReader final : public Reader {
 public:
  explicit HeldReader(const Held& root);
  explicit HeldReader(Held&&) = delete;  // the reader keeps a pointer to the value
  // Consuming reader: strings and held values move out of `root`, which is left in a
  // valid but unspecified state.
  HeldReader(Held& root, bool consume);

  Token value() override;
  void enter(const Token& container) override;
  bool next_element() override;
  bool next_key(std::string_view& key) override;
  void skip(const Token& token) override;
  Held hold(const Token& token) override;
  bool positioned() const override { return false; }
  std::size_t size_hint() const override;
  bool take_string(std::string& out) override;

 protected:
  void raise(std::string detail) override;
  void raise_extra_elements(std::size_t expected) override;

 private:
  struct Frame {
    const Held* container;
    std::size_t next;
  };
  const Held* next_ = nullptr;     // value that value() returns next
  const Held* current_ = nullptr;  // value that value() returned last
  std::vector<Frame> frames_;
  bool consume_ = false;  // the root was given as mutable: values may move out
};

// Reader of a value tree (sorted, so it never meets a duplicate key): failures carry no
// position; a too long array form fails with "invalid length N, expected fewer elements
// in array".
template <class TreeType>
class BasicTreeReader final : public Reader {
 public:
  explicit BasicTreeReader(const TreeType& root);
  explicit BasicTreeReader(TreeType&&) = delete;  // the reader keeps a pointer to the value

  Token value() override;
  void enter(const Token& container) override;
  bool next_element() override;
  bool next_key(std::string_view& key) override;
  void skip(const Token& token) override;
  Held hold(const Token& token) override;
  bool positioned() const override { return false; }
  std::size_t size_hint() const override;

 protected:
  void raise(std::string detail) override;
  void raise_extra_elements(std::size_t expected) override;

 private:
  struct Frame {
    const TreeType* container;
    typename TreeType::const_iterator next;
  };
  const TreeType* next_ = nullptr;
  const TreeType* current_ = nullptr;
  std::vector<Frame> frames_;
};

using TreeReader = BasicTreeReader<Tree>;
using OrderedTreeReader = BasicTreeReader<OrderedTree>;

extern template class BasicTreeReader<Tree>;
extern template class BasicTreeReader<OrderedTree>;

}  // namespace quendrile::json
