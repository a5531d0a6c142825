/*
 * Converts between the owned Held form and the two nlohmann tree types, and compares values of one
 * form. The work is driven by Kind: kind_of_tree() reduces the library's types to it, and the
 * conversions and comparisons switch on it and recurse into elements and members. Held keeps
 * members as a list in which keys can repeat, while a tree holds each key once, so going from Held
 * to a tree can drop members.
 */
#include "core/json/value.h"

namespace quendrile::json {
namespace {

template <class TreeType>
Kind kind_of_tree(const TreeType& v) {
  switch (v.type()) {
    case nlohmann::detail::value_t::boolean:
      return Kind::Boolean;
    case nlohmann::detail::value_t::number_unsigned:
      return Kind::Unsigned;
    // The sign decides, not the stored type: a signed 5 counts as Unsigned, so it equals an
    // unsigned 5.
    case nlohmann::detail::value_t::number_integer:
      return v.template get<std::int64_t>() < 0 ? Kind::Negative : Kind::Unsigned;
    case nlohmann::detail::value_t::number_float:
      return Kind::Floating;
    case nlohmann::detail::value_t::string:
      return Kind::String;
    case nlohmann::detail::value_t::array:
      return Kind::Array;
    case nlohmann::detail::value_t::object:
      return Kind::Object;
    // Covers null as well as the library's binary and discarded types.
    default:
      return Kind::Null;
  }
}

// The tree type appears only in the return type, so the recursive calls must name it.
template <class TreeType>
TreeType tree_of(const Held& h) {
  switch (h.kind) {
    case Kind::Null:
      return TreeType(nullptr);
    case Kind::Boolean:
      return TreeType(h.boolean);
    case Kind::Unsigned:
      return TreeType(h.unsigned_value);
    case Kind::Negative:
      return TreeType(h.negative_value);
    case Kind::Floating:
      return TreeType(h.floating);
    case Kind::String:
      return TreeType(h.string);
    case Kind::Array: {
      // Starting from array() or object() keeps an empty container from turning into null, which a
      // default-constructed tree is.
      TreeType out = TreeType::array();
      for (const auto& e : h.elements) out.push_back(tree_of<TreeType>(e));
      return out;
    }
    case Kind::Object: {
      TreeType out = TreeType::object();
      // A repeated key is assigned again, so the last value wins: a = 1 followed by a = 3 gives a
      // = 3.
      for (const auto& m : h.members) out[m.key] = tree_of<TreeType>(m.value);
      return out;
    }
  }
  return TreeType(nullptr);
}

// Copies the whole subtree. Members come out in the tree's iteration order.
template <class TreeType>
Held held_of(const TreeType& v) {
  Held h;
  h.kind = kind_of_tree(v);
  switch (h.kind) {
    case Kind::Null:
      break;
    case Kind::Boolean:
      h.boolean = v.template get<bool>();
      break;
    case Kind::Unsigned:
      h.unsigned_value = v.is_number_unsigned()
                             ? v.template get<std::uint64_t>()
                             : static_cast<std::uint64_t>(v.template get<std::int64_t>());
      break;
    case Kind::Negative:
      h.negative_value = v.template get<std::int64_t>();
      break;
    case Kind::Floating:
      h.floating = v.template get<double>();
      break;
    case Kind::String:
      h.string = v.template get_ref<const std::string&>();
      break;
    case Kind::Array:
      h.elements.reserve(v.size());
      for (const auto& e : v) h.elements.push_back(held_of(e));
      break;
    case Kind::Object:
      h.members.reserve(v.size());
      for (auto it = v.cbegin(); it != v.cend(); ++it)
        h.members.push_back(HeldMember{it.key(), held_of(it.value())});
      break;
  }
  return h;
}

// For values of Kind::Unsigned only; a negative number would wrap in the cast.
template <class TreeType>
std::uint64_t as_unsigned(const TreeType& v) {
  return v.is_number_unsigned() ? v.template get<std::uint64_t>()
                                : static_cast<std::uint64_t>(v.template get<std::int64_t>());
}

// Integers and floating values differ in kind, so 1 and 1.0 are unequal, as is NaN with itself,
// while 0.0 equals -0.0.
template <class TreeType>
bool equal_tree(const TreeType& a, const TreeType& b) {
  const Kind ka = kind_of_tree(a);
  if (ka != kind_of_tree(b)) return false;
  switch (ka) {
    case Kind::Null:
      return true;
    case Kind::Boolean:
      return a.template get<bool>() == b.template get<bool>();
    case Kind::Unsigned:
      return as_unsigned(a) == as_unsigned(b);
    case Kind::Negative:
      return a.template get<std::int64_t>() == b.template get<std::int64_t>();
    case Kind::Floating:
      return a.template get<double>() == b.template get<double>();
    case Kind::String:
      return a.template get_ref<const std::string&>() == b.template get_ref<const std::string&>();
    case Kind::Array:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!equal_tree(a[i], b[i])) return false;
      return true;
    case Kind::Object:
      // Member order does not matter: keys are unique within a tree, so equal sizes plus every key
      // of a found in b means the same key set.
      if (a.size() != b.size()) return false;
      for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.find(it.key());
        if (other == b.cend() || !equal_tree(it.value(), *other)) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

// Returns the first of several members with the key, unlike the conversion to a tree, which keeps
// the last; count() shows whether a key repeats. The pointer is into members and lasts only while
// that vector is unchanged.
const Held* Held::find(std::string_view key) const {
  for (const auto& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

std::size_t Held::count(std::string_view key) const {
  std::size_t n = 0;
  for (const auto& m : members)
    if (m.key == key) ++n;
  return n;
}

Tree to_tree(const Held& held) { return tree_of<Tree>(held); }
OrderedTree to_ordered_tree(const Held& held) { return tree_of<OrderedTree>(held); }
Held to_held(const Tree& tree) { return held_of(tree); }
Held to_held(const OrderedTree& tree) { return held_of(tree); }
Kind kind_of(const Tree& value) { return kind_of_tree(value); }
Kind kind_of(const OrderedTree& value) { return kind_of_tree(value); }
bool equal(const Tree& a, const Tree& b) { return equal_tree(a, b); }
bool equal(const OrderedTree& a, const OrderedTree& b) { return equal_tree(a, b); }

// Stricter than the tree comparison: members are compared by position, so the same members in
// another order are unequal, and repeated keys count.
bool equal(const Held& a, const Held& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Null:
      return true;
    case Kind::Boolean:
      return a.boolean == b.boolean;
    case Kind::Unsigned:
      return a.unsigned_value == b.unsigned_value;
    case Kind::Negative:
      return a.negative_value == b.negative_value;
    case Kind::Floating:
      return a.floating == b.floating;
    case Kind::String:
      return a.string == b.string;
    case Kind::Array:
      if (a.elements.size() != b.elements.size()) return false;
      for (std::size_t i = 0; i < a.elements.size(); ++i)
        if (!equal(a.elements[i], b.elements[i])) return false;
      return true;
    case Kind::Object:
      if (a.members.size() != b.members.size()) return false;
      for (std::size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].key != b.members[i].key || !equal(a.members[i].value, b.members[i].value))
          return false;
      return true;
  }
  return false;
}

}  // namespace quendrile::json
