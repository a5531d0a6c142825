// A record that a recording was made with the participants' knowledge, or that
// its processing was agreed to; held in a note's metadata.
#pragma once

#include <cstdint>
#include <string>

#include "core/json/json.h"

namespace quendrile::note {

struct Consent {
  std::string subject;
  std::int64_t at = 0;  // Unix seconds
  std::string notice_version;
  std::string method;

  friend bool operator==(const Consent&, const Consent&) = default;

  // Every member required, also in the array form.
  static const json::Record<Consent>& json_record();
};

std::string to_json(const Consent& consent);
json::Tree to_tree(const Consent& consent);

}  // namespace quendrile::note
