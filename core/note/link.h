// A typed relation of a note (derived from, merged from, same person, project),
// tagged in JSON by "kind", with its JSON readers and writers.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/json.h"

namespace quendrile::note {

struct Link {
  struct DerivedFrom {
    std::string note_id;
    std::string template_;  // JSON key "template"
    friend bool operator==(const DerivedFrom&, const DerivedFrom&) = default;
  };
  struct MergedFrom {
    std::string note_id;
    friend bool operator==(const MergedFrom&, const MergedFrom&) = default;
  };
  struct SamePerson {
    std::string person;
    friend bool operator==(const SamePerson&, const SamePerson&) = default;
  };
  struct Project {
    std::string project;
    friend bool operator==(const Project&, const Project&) = default;
  };

  // Declaration order is the order of `value`'s alternatives.
  enum class Kind { DerivedFrom, MergedFrom, SamePerson, Project };

  std::variant<DerivedFrom, MergedFrom, SamePerson, Project> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }

  // Same kind and every member equal byte for byte.
  friend bool operator==(const Link&, const Link&) = default;

  // Reads one link from text (object or array form), only white space after it.
  // Throws json::Error with the line and column.
  static Link from_json(std::string_view text);
};

// The "kind" texts.
constexpr auto name_table(names::Of<Link::Kind>) {
  return names::table<Link::Kind>({{Link::Kind::DerivedFrom, "derived_from"},
                                   {Link::Kind::MergedFrom, "merged_from"},
                                   {Link::Kind::SamePerson, "same_person"},
                                   {Link::Kind::Project, "project"}});
}

// Compact text: "kind" first, then the kind's members in order.
std::string to_json(const Link& link);
json::Tree to_tree(const Link& link);
json::Tree to_tree(const std::vector<Link>& links);

}  // namespace quendrile::note

namespace quendrile::json {

// A link as a value: an object tagged by "kind" (the tag anywhere among the
// members) or an array whose first element is the kind.
template <>
struct ValueRead<note::Link> {
  static void read(Reader& r, const Token& t, note::Link& out);
  static std::string expected();
};
template <>
struct ValueWrite<note::Link> {
  static void write(Writer& w, const note::Link& link);
};

}  // namespace quendrile::json
