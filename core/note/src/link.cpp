#include "core/note/link.h"

namespace quendrile::note {

std::string_view kind_text(Link::Kind kind) {
  switch (kind) {
    case Link::Kind::DerivedFrom:
      return "derived_from";
    case Link::Kind::MergedFrom:
      return "merged_from";
    case Link::Kind::SamePerson:
      return "same_person";
    case Link::Kind::Project:
      return "project";
  }
  return "project";
}

}  // namespace quendrile::note
