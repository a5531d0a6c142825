/*
 * Describes the JSON form of a consent record in one table of four required members, from which
 * both the compact text and the value tree are written.
 */
#include "core/note/consent.h"

namespace quendrile::note {

const json::Record<Consent>& Consent::json_record() {
  // Built on the first call and shared by later ones.
  static const auto record =
      json::Record<Consent>("Consent", json::UnknownMembers::Skip, json::ArrayForm::EveryPosition)
          .required("subject", &Consent::subject)
          .required("at", &Consent::at)
          .required("notice_version", &Consent::notice_version)
          .required("method", &Consent::method);
  return record;
}

std::string to_json(const Consent& consent) { return Consent::json_record().to_text(consent); }

json::Tree to_tree(const Consent& consent) { return Consent::json_record().to_tree(consent); }

}  // namespace quendrile::note
