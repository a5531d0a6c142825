/*
 * Describes a note's metadata and its JSON form; reading and both kinds of writing go through one
 * table, in which no member is registered as required.
 */
#include "core/note/meta.h"

namespace quendrile::note {

// Must test every member listed in json_record, or metadata holding only the forgotten one would
// count as empty.
bool Meta::empty() const {
  return speakers.empty() && !app && !device && consent.empty() && !session && extra.empty();
}

const json::Record<Meta>& Meta::json_record() {
  static const json::Record<Meta> record = [] {
    json::Record<Meta> r("Meta", json::UnknownMembers::Skip, json::ArrayForm::TrailingOmittable);
    r.unless_empty("speakers", &Meta::speakers);
    r.optional("app", &Meta::app);
    r.optional("device", &Meta::device);
    r.unless_empty("consent", &Meta::consent);
    r.optional("session", &Meta::session);
    r.unless_empty("extra", &Meta::extra);
    return r;
  }();
  return record;
}

Meta Meta::from_json(std::string_view text) { return json_record().from_text(text); }

std::string to_json(const Meta& meta) { return Meta::json_record().to_text(meta); }

json::Tree to_tree(const Meta& meta) { return Meta::json_record().to_tree(meta); }

}  // namespace quendrile::note
