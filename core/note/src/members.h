// The 32-bit float members of the note records' JSON forms.
#pragma once

#include <cmath>
#include <limits>
#include <string>

#include "core/json/json.h"

namespace quendrile::note::detail {

// The 32-bit float nearest to `value`; magnitudes beyond the 32-bit range become
// infinite (without the undefined narrowing of an out-of-range double).
inline float nearest_f32(double value) {
  // Half-way between the largest float and 2^128: from here on the nearest is infinity.
  const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (value >= limit) return std::numeric_limits<float>::infinity();
  if (value <= -limit) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Any JSON number as the nearest 32-bit float ("f32" in failure texts).
inline float read_f32(json::Reader& r, const json::Token& t) {
  switch (t.kind) {
    case json::Kind::Unsigned:
      return static_cast<float>(t.unsigned_value);
    case json::Kind::Negative:
      return static_cast<float>(t.negative_value);
    case json::Kind::Floating:
      return nearest_f32(t.floating);
    default:
      r.fail_type(t, "f32");
  }
}

}  // namespace quendrile::note::detail
