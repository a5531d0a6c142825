/*
 * Reads objects tagged by one member and words the length failures of records given as arrays.
 * read_tagged() resolves the tag through identifier() as soon as it meets it and holds everything
 * else for a later read, when the variant is known.
 */
#include "core/json/record.h"

namespace quendrile::json {
namespace detail {

// The index is the position of the first member that may not be left out. It can exceed the number
// of elements given: `[]` for an optional member followed by a required one reports length 1.
void fail_missing_position(Reader& r, std::size_t index, std::string_view expected) {
  r.fail(message::invalid_length(index, expected));
}

std::string struct_with_elements(std::string_view name, std::size_t count) {
  return "struct " + std::string(name) + " with " + std::to_string(count) +
         (count == 1 ? " element" : " elements");
}

}  // namespace detail
namespace {

std::size_t identifier(Reader& r, const Token& t, const TaggedOptions& o) {
  if (t.kind == Kind::String) {
    for (std::size_t i = 0; i < o.variants.size(); ++i)
      if (o.variants[i] == t.string) return i;
    r.fail(message::unknown_variant(t.string, o.variants));
  }
  if (o.accept_index && t.kind == Kind::Unsigned) {
    // Checked at full width before the cast. With three variants, 2 is taken and 3 fails; a
    // negative number falls through to the type failure.
    if (t.unsigned_value >= o.variants.size())
      r.fail(message::invalid_value(describe::integer(t.unsigned_value),
                                    "variant index 0 <= i < " + std::to_string(o.variants.size())));
    return static_cast<std::size_t>(t.unsigned_value);
  }
  r.fail_type(t, "variant identifier");
}

}  // namespace

Tagged read_tagged(Reader& r, const Token& t, const TaggedOptions& o) {
  Tagged out;
  if (t.kind == Kind::Object) {
    out.rest.kind = Kind::Object;
    r.enter(t);
    bool have_tag = false;
    std::string_view key;
    while (r.next_key(key)) {
      if (key == o.tag) {
        if (have_tag) r.fail(message::duplicate_field(o.tag));
        out.variant = identifier(r, r.value(), o);
        have_tag = true;
        continue;
      }
      HeldMember& m = out.rest.members.emplace_back();
      // Copies the key before the value is read, as key is only a view from the reader.
      m.key.assign(key);
      m.value = r.hold(r.value());
    }
    // Can be decided only after the last member, since the tag may stand anywhere.
    if (!have_tag) r.fail(message::missing_field(o.tag));
    return out;
  }
  if (t.kind == Kind::Array && o.accept_array) {
    out.from_array = true;
    out.rest.kind = Kind::Array;
    r.enter(t);
    if (!r.next_element()) r.fail(message::missing_field(o.tag));
    out.variant = identifier(r, r.value(), o);
    while (r.next_element()) out.rest.elements.push_back(r.hold(r.value()));
    return out;
  }
  r.fail_type(t, o.expected);
}

Tagged read_tagged(Reader& r, const TaggedOptions& options) {
  return read_tagged(r, r.value(), options);
}

}  // namespace quendrile::json
