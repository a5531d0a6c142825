// One timed piece of a note's transcript, with its JSON readers and writers.
// Times are milliseconds; `conf` is a 32-bit recogniser confidence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
};

}  // namespace quendrile::note
