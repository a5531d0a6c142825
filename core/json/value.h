// JSON values of the core: the nlohmann value trees (sorted or in insertion order) and the
// held form, which keeps an object's members in document order with duplicates.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::json {

// Value tree with object keys in ascending byte order; a key given twice keeps the later
// value. Numbers keep their class: number_unsigned for integers >= 0, number_integer for
// negative integers, number_float for everything written with a fraction or exponent, -0
// and integers outside the 64-bit ranges.
using Tree = nlohmann::json;
// Value tree whose objects keep insertion order (for writing records in declaration order).
using OrderedTree = nlohmann::ordered_json;

// The class of a JSON value. Integers are split by sign so that the description of a
// refused value ("integer `5`", "integer `-5`") and range checks need no further test.
enum class Kind : std::uint8_t {
  Null,
  Boolean,
  Unsigned,  // integer 0 .. 18446744073709551615
  Negative,  // integer -9223372036854775808 .. -1
  Floating,  // fraction, exponent, -0, or an integer beyond the 64-bit ranges
  String,
  Array,
  Object,
};

struct HeldMember;

// A parsed JSON value whose objects keep every member in document order, duplicates
// included. The envelope of a tagged request holds its members this way until the record
// that reads them is known; a record reader then refuses a duplicate, while to_tree()
// keeps the later value.
struct Held {
  Kind kind = Kind::Null;
  union {                              // only the member that `kind` names holds a value
    std::uint64_t unsigned_value = 0;  // Kind::Unsigned
    std::int64_t negative_value;       // Kind::Negative
    double floating;                   // Kind::Floating
    bool boolean;                      // Kind::Boolean
  };
  std::string string;               // Kind::String
  std::vector<Held> elements;       // Kind::Array
  std::vector<HeldMember> members;  // Kind::Object, document order, duplicates kept

  // First member with the given key, or nullptr.
  const Held* find(std::string_view key) const;
  // Number of members with the given key.
  std::size_t count(std::string_view key) const;
};

struct HeldMember {
  std::string key;
  Held value;
};

// Held value to a sorted tree: the later of two equal keys wins.
Tree to_tree(const Held& held);
// Held value to an insertion-ordered tree: first position of a key, later value wins.
OrderedTree to_ordered_tree(const Held& held);
// Tree to held form (members in the tree's order).
Held to_held(const Tree& tree);
Held to_held(const OrderedTree& tree);

// The class of a tree's value (number_integer >= 0 counts as Unsigned).
Kind kind_of(const Tree& value);
Kind kind_of(const OrderedTree& value);

// JSON equality in which integers and floating values never compare equal (1 != 1.0);
// integers compare by value whatever their nlohmann class; objects compare as sets of
// members (order is ignored); arrays element by element. Never use nlohmann's == where
// the number class matters.
bool equal(const Tree& a, const Tree& b);
bool equal(const OrderedTree& a, const OrderedTree& b);
bool equal(const Held& a, const Held& b);  // members compared in order, duplicates included

}  // namespace quendrile::json
