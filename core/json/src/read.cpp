/*
 * Builds complete values from a reader: sorted trees, ordered trees and held values. One recursive
 * template serves both tree types, and the parse functions run it, or hold(), over a whole text.
 */
#include "core/json/read.h"

namespace quendrile::json {
namespace {

// Calls itself once per nesting level, entering each container and reading it to its end, so the
// reader is back in the parent container on return.
template <class TreeType>
TreeType build(Reader& r, const Token& t) {
  switch (t.kind) {
    case Kind::Null:
      return TreeType(nullptr);
    case Kind::Boolean:
      return TreeType(t.boolean);
    case Kind::Unsigned:
      return TreeType(t.unsigned_value);
    case Kind::Negative:
      return TreeType(t.negative_value);
    case Kind::Floating:
      return TreeType(t.floating);
    case Kind::String:
      return TreeType(std::string(t.string));
    case Kind::Array: {
      TreeType out = TreeType::array();
      r.enter(t);
      while (r.next_element()) out.push_back(build<TreeType>(r, r.value()));
      return out;
    }
    case Kind::Object: {
      TreeType out = TreeType::object();
      r.enter(t);
      std::string_view k;
      while (r.next_key(k)) {
        std::string key(k);
        // The key was copied first, so it does not depend on the reader's view while the value is
        // read. A repeated key overwrites: {"a":1,"a":2} ends with 2.
        out[std::move(key)] = build<TreeType>(r, r.value());
      }
      return out;
    }
  }
  return TreeType(nullptr);
}

}  // namespace

// For example, signed with 32 bits gives "i32".
std::string integer_word(bool is_signed, std::size_t bits) {
  return (is_signed ? "i" : "u") + std::to_string(bits);
}

void ValueRead<Tree>::read(Reader& r, const Token& t, Tree& out) { out = build<Tree>(r, t); }

void ValueRead<OrderedTree>::read(Reader& r, const Token& t, OrderedTree& out) {
  out = build<OrderedTree>(r, t);
}

Held parse_held(std::string_view text) {
  TextReader r(text);
  Held out = r.hold(r.value());
  // Comes after the value is complete, so that text following it, as in "1 2", is refused.
  r.finish();
  return out;
}

Tree parse_tree(std::string_view text) {
  TextReader r(text);
  Tree out = build<Tree>(r, r.value());
  r.finish();
  return out;
}

OrderedTree parse_ordered_tree(std::string_view text) {
  TextReader r(text);
  OrderedTree out = build<OrderedTree>(r, r.value());
  r.finish();
  return out;
}

}  // namespace quendrile::json
