/*
 * Reads and writes a link as one JSON object whose "kind" member names the alternative held in its
 * value. Reading gathers the members, turns the tag into an index, and passes the gathered members
 * to the table for that alternative. Writing visits the value, emits the tag and then uses the
 * same table, so both directions share one member list per kind. The ValueRead and ValueWrite
 * specialisations do this work, while Link::from_json and to_json supply the reader or writer.
 */
#include "core/note/link.h"

#include <stdexcept>
#include <type_traits>

namespace quendrile::note {
namespace {

// The members of each kind: read from what the tagged reader gathered, written after the tag.
const json::Record<Link::DerivedFrom>& kind_record(std::type_identity<Link::DerivedFrom>) {
  // The type_identity argument only selects the overload, so generic code can fetch a table from a
  // type without holding a value.
  static const auto record =
      json::Record<Link::DerivedFrom>("DerivedFrom", json::UnknownMembers::Skip,
                                      json::ArrayForm::EveryPosition)
          .required("note_id", &Link::DerivedFrom::note_id)
          .required("template", &Link::DerivedFrom::template_);
  return record;
}
const json::Record<Link::MergedFrom>& kind_record(std::type_identity<Link::MergedFrom>) {
  static const auto record =
      json::Record<Link::MergedFrom>("MergedFrom", json::UnknownMembers::Skip,
                                     json::ArrayForm::EveryPosition)
          .required("note_id", &Link::MergedFrom::note_id);
  return record;
}
const json::Record<Link::SamePerson>& kind_record(std::type_identity<Link::SamePerson>) {
  static const auto record =
      json::Record<Link::SamePerson>("SamePerson", json::UnknownMembers::Skip,
                                     json::ArrayForm::EveryPosition)
          .required("person", &Link::SamePerson::person);
  return record;
}
const json::Record<Link::Project>& kind_record(std::type_identity<Link::Project>) {
  static const auto record = json::Record<Link::Project>("Project", json::UnknownMembers::Skip,
                                                         json::ArrayForm::EveryPosition)
                                 .required("project", &Link::Project::project);
  return record;
}

// The tagged reader numbers the kinds in table order; the value's alternatives must match.
static_assert([] {
  // The tag's table index is used directly as the variant index, so entry i must be the enumerator
  // with value i. A new kind needs an enumerator, a name, a variant alternative and a kind_record
  // overload.
  for (std::size_t i = 0; i < names::count<Link::Kind>; ++i) {
    if (names::entries<Link::Kind>[i].first != static_cast<Link::Kind>(i)) return false;
  }
  return names::count<Link::Kind> == std::variant_size_v<decltype(Link::value)>;
}());

// Reads alternative `index` of a link's value from the gathered members.
template <std::size_t I = 0>
decltype(Link::value) read_kind(std::size_t index, const json::Held& rest) {
  using T = std::variant_alternative_t<I, decltype(Link::value)>;
  // Turns a run-time index into a type by trying each alternative in order: index 2 recurses
  // twice, then reads the third.
  if (index == I) return kind_record(std::type_identity<T>{}).from_held(rest);
  // Ends the recursion at compile time; a plain if would instantiate variant_alternative_t past
  // the last alternative.
  if constexpr (I + 1 < std::variant_size_v<decltype(Link::value)>) {
    return read_kind<I + 1>(index, rest);
  } else {
    throw std::out_of_range("link kind");
  }
}

const json::TaggedOptions& tagged_options() {
  static const json::TaggedOptions options{
      "kind",
      json::variant_names<Link::Kind>(),
      "internally tagged enum Link",
      /*accept_index=*/false,
      /*accept_array=*/true,
  };
  return options;
}

}  // namespace

Link Link::from_json(std::string_view text) {
  json::TextReader reader(text);
  Link link;
  json::read_value(reader, reader.value(), link);
  reader.finish();
  return link;
}

std::string to_json(const Link& link) {
  json::Writer writer;
  json::write_value(writer, link);
  return writer.take();
}

json::Tree to_tree(const Link& link) { return json::to_tree(link); }

json::Tree to_tree(const std::vector<Link>& links) { return json::to_tree(links); }

}  // namespace quendrile::note

namespace quendrile::json {

void ValueRead<note::Link>::read(Reader& r, const Token& t, note::Link& out) {
  const Tagged tagged = read_tagged(r, t, note::tagged_options());
  // The kind's members are read from the gathered members; a failure there is
  // reported at the end of the link.
  try {
    out.value = note::read_kind(tagged.variant, tagged.rest);
  } catch (const Error& e) {
    // Raises the failure again through the outer reader, carrying over only its detail text.
    r.fail(e.detail());
  }
}

std::string ValueRead<note::Link>::expected() { return note::tagged_options().expected; }

void ValueWrite<note::Link>::write(Writer& w, const note::Link& link) {
  // The object is opened here and the kind's members are added to it below, so tag and members lie
  // side by side.
  w.begin_object().key("kind").string(names::of(link.kind()));
  std::visit(
      [&w](const auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        // T is decayed because `kind` is a const reference, and no kind_record overload takes a
        // reference type.
        note::kind_record(std::type_identity<T>{}).write_members(w, kind);
      },
      link.value);
  w.end_object();
}

}  // namespace quendrile::json
