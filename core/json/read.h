// Typed reading of JSON values: the value readers of the basic types (strings, booleans,
// integers of each width, floats, lists, string maps, any value) and the entry points
// that read a whole text, held value or tree.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/error.h"
#include "core/json/reader.h"
#include "core/json/value.h"

namespace quendrile::json {

// Tag type for the customisation functions found by argument-dependent lookup, e.g.
//   const Enumeration<Origin>& json_enumeration(Tag<Origin>);
template <class T>
struct Tag {};

// ValueRead<T> reads one value of type T:
//   static void read(Reader& r, const Token& token, T& out);  // token = r.value()
//   static std::string expected();                           // word in failure texts
// Specialise it for a type of your own, or give a record type a static json_record()
// (see record.h) or an enumeration a json_enumeration(Tag<E>) function.
template <class T, class Enable = void>
struct ValueRead;

template <class T>
void read_value(Reader& r, const Token& token, T& out) {
  ValueRead<T>::read(r, token, out);
}
template <class T>
T read_value(Reader& r) {
  T out{};
  read_value(r, r.value(), out);
  return out;
}

// "a string"
template <>
struct ValueRead<std::string> {
  static void read(Reader& r, const Token& t, std::string& out) {
    if (t.kind != Kind::String) r.fail_type(t, "a string");
    if (!r.take_string(out)) out.assign(t.string);
  }
  static std::string expected() { return "a string"; }
};

// "a boolean"
template <>
struct ValueRead<bool> {
  static void read(Reader& r, const Token& t, bool& out) {
    if (t.kind != Kind::Boolean) r.fail_type(t, "a boolean");
    out = t.boolean;
  }
  static std::string expected() { return "a boolean"; }
};

// Integers of every width: JSON integers only ("u8" ... "u64", "i8" ... "i64"); a value out
// of range is "invalid value: integer `N`, expected u32".
std::string integer_word(bool is_signed, std::size_t bits);
template <class I>
struct ValueRead<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static void read(Reader& r, const Token& t, I& out) {
    using L = std::numeric_limits<I>;
    if (t.kind == Kind::Unsigned) {
      if (t.unsigned_value > static_cast<std::uint64_t>(L::max()))
        r.fail(message::invalid_value(describe::integer(t.unsigned_value), expected()));
      out = static_cast<I>(t.unsigned_value);
    } else if (t.kind == Kind::Negative) {
      if constexpr (!L::is_signed) {
        r.fail(message::invalid_value(describe::integer(t.negative_value), expected()));
      } else {
        if (t.negative_value < static_cast<std::int64_t>(L::min()))
          r.fail(message::invalid_value(describe::integer(t.negative_value), expected()));
        out = static_cast<I>(t.negative_value);
      }
    } else {
      r.fail_type(t, expected());
    }
  }
  static std::string expected() { return integer_word(std::is_signed_v<I>, sizeof(I) * 8); }
};

// "f64" / "f32": any JSON number.
template <class F>
struct ValueRead<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static void read(Reader& r, const Token& t, F& out) {
    switch (t.kind) {
      case Kind::Unsigned:
        out = static_cast<F>(t.unsigned_value);
        break;
      case Kind::Negative:
        out = static_cast<F>(t.negative_value);
        break;
      case Kind::Floating:
        out = narrow(t.floating);
        break;
      default:
        r.fail_type(t, expected());
    }
  }
  static std::string expected() { return sizeof(F) == 4 ? "f32" : "f64"; }
  // Nearest value of F; magnitudes beyond its range become infinite.
  static F narrow(double value) {
    if constexpr (sizeof(F) < sizeof(double)) {
      // From half-way between the largest F and the next power of two on: infinity.
      const double max = static_cast<double>(std::numeric_limits<F>::max());
      const double below = static_cast<double>(std::nextafter(std::numeric_limits<F>::max(), F{0}));
      const double limit = max + (max - below) / 2;
      if (value >= limit) return std::numeric_limits<F>::infinity();
      if (value <= -limit) return -std::numeric_limits<F>::infinity();
      if (value > max) return std::numeric_limits<F>::max();
      if (value < -max) return -std::numeric_limits<F>::max();
    }
    return static_cast<F>(value);
  }
};

// "a sequence": each element read as T.
template <class T>
struct ValueRead<std::vector<T>> {
  static void read(Reader& r, const Token& t, std::vector<T>& out) {
    if (t.kind != Kind::Array) r.fail_type(t, "a sequence");
    out.clear();
    r.enter(t);
    out.reserve(r.size_hint());
    while (r.next_element()) {
      if constexpr (std::is_same_v<T, bool>) {
        bool element = false;
        read_value(r, r.value(), element);
        out.push_back(element);
      } else {
        read_value(r, r.value(), out.emplace_back());
      }
    }
  }
  static std::string expected() { return "a sequence"; }
};

// "a map": keys to values read as T; a key given twice keeps its later value.
template <class T, class Compare>
struct ValueRead<std::map<std::string, T, Compare>> {
  static void read(Reader& r, const Token& t, std::map<std::string, T, Compare>& out) {
    if (t.kind != Kind::Object) r.fail_type(t, "a map");
    out.clear();
    r.enter(t);
    std::string_view key;
    while (r.next_key(key)) {
      std::string owned(key);
      T element{};
      read_value(r, r.value(), element);
      out.insert_or_assign(std::move(owned), std::move(element));
    }
  }
  static std::string expected() { return "a map"; }
};

// Null reads as none, anything else as T.
template <class T>
struct ValueRead<std::optional<T>> {
  static void read(Reader& r, const Token& t, std::optional<T>& out) {
    if (t.kind == Kind::Null) {
      out.reset();
      return;
    }
    T value{};
    read_value(r, t, value);
    out = std::move(value);
  }
  static std::string expected() { return "option"; }
};

// Any JSON value, taken unchanged (a key given twice keeps the later value).
template <>
struct ValueRead<Tree> {
  static void read(Reader& r, const Token& t, Tree& out);
  static std::string expected() { return "any valid JSON value"; }
};
template <>
struct ValueRead<OrderedTree> {
  static void read(Reader& r, const Token& t, OrderedTree& out);
  static std::string expected() { return "any valid JSON value"; }
};
// Any JSON value in held form (duplicates kept).
template <>
struct ValueRead<Held> {
  static void read(Reader& r, const Token& t, Held& out) { out = r.hold(t); }
  static std::string expected() { return "any valid JSON value"; }
};

// Whole-text parsing with the strict rules: exactly one value, only white space after it.
Held parse_held(std::string_view text);
Tree parse_tree(std::string_view text);
OrderedTree parse_ordered_tree(std::string_view text);

// Reads one T from a whole text (positioned failures), a held value or a tree
// (unpositioned failures).
template <class T>
T from_text(std::string_view text) {
  TextReader r(text);
  T out = read_value<T>(r);
  r.finish();
  return out;
}
template <class T>
T from_held(const Held& held) {
  HeldReader r(held);
  return read_value<T>(r);
}
// Moves strings and held values out of `held` instead of copying them.
template <class T>
T from_held(Held&& held) {
  HeldReader r(held, true);
  return read_value<T>(r);
}
template <class T>
T from_tree(const Tree& tree) {
  TreeReader r(tree);
  return read_value<T>(r);
}
template <class T>
T from_tree(const OrderedTree& tree) {
  OrderedTreeReader r(tree);
  return read_value<T>(r);
}

}  // namespace quendrile::json
