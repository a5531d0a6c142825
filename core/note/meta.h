// A note's metadata: speakers, application, device, consent records, session
// and extra entries, with its JSON readers and writers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/note/consent.h"

namespace quendrile::note {

struct Meta {
  std::map<std::string, std::string> speakers;
  std::optional<std::string> app;
  std::optional<std::string> device;
  std::vector<Consent> consent;
  std::optional<std::string> session;
  std::map<std::string, std::string> extra;

  // True when nothing would be written: all maps and lists empty, all texts absent.
  bool empty() const;

  friend bool operator==(const Meta&, const Meta&) = default;
};

}  // namespace quendrile::note
