// Application category and polish tone as the dictation uses them. The types are the settings
// core's, so both sides share one vocabulary.
#pragma once

#include "Quendrile/dictation/values/raw_value.h"
#include "core/app_context/app_context.h"

namespace quendrile::dictation {

using quendrile::AppCategory;
using quendrile::PolishTone;

template <>
struct RawValues<AppCategory> {
  static constexpr std::array<std::pair<AppCategory, std::string_view>, 5> cases = {{
      {AppCategory::code, "code"},
      {AppCategory::terminal, "terminal"},
      {AppCategory::chat, "chat"},
      {AppCategory::writing, "writing"},
      {AppCategory::other, "other"},
  }};
};

template <>
struct RawValues<PolishTone> {
  static constexpr std::array<std::pair<PolishTone, std::string_view>, 4> cases = {{
      {PolishTone::as_spoken, "as_spoken"},
      {PolishTone::casual, "casual"},
      {PolishTone::neutral, "neutral"},
      {PolishTone::formal, "formal"},
  }};
};

// True for the categories whose tone the user may choose (chat, writing).
inline bool acceptsRegister(AppCategory category) { return takes_tone(category); }
// neutral for writing, as_spoken for every other category.
inline PolishTone defaultTone(AppCategory category) { return default_tone(category); }

}  // namespace quendrile::dictation
