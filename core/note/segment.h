// One timed piece of a note's transcript, with its JSON readers and writers.
// Times are milliseconds; `conf` is a 32-bit recogniser confidence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace quendrile::note {

struct Segment {
  std::uint64_t t0_ms = 0;
  std::uint64_t t1_ms = 0;
  std::optional<std::string> speaker;
  std::string text;
  std::optional<float> conf;
  std::string lang;

  // Member by member; `conf` compares as a 32-bit number.
  friend bool operator==(const Segment&, const Segment&) = default;

  // The JSON form: read from text, held members or a value tree (json::from_text,
  // json::from_held, json::from_tree), written as compact text in member order.
  static const json::Record<Segment>& json_record();
};

// Compact text: t0_ms, t1_ms, speaker (when present), text, conf (when present,
// shortest 32-bit form, null when not finite), lang.
std::string to_json(const Segment& segment);
// Value tree: same members; `conf` widened to a 64-bit float first.
json::Tree to_tree(const Segment& segment);
json::Tree to_tree(const std::vector<Segment>& segments);

}  // namespace quendrile::note
