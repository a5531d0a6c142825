// A note's metadata: speakers, application, device, consent records, session
// and extra entries, with its JSON readers and writers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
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

  // Every member optional; empty maps and lists and absent texts are not written.
  static const json::Record<Meta>& json_record();

  // Reads a stored meta text: one object (or array form), only white space after
  // it. Throws json::Error with the line and column.
  static Meta from_json(std::string_view text);
};

// Compact text; `{}` when there is nothing to write.
std::string to_json(const Meta& meta);
json::Tree to_tree(const Meta& meta);

}  // namespace quendrile::note
