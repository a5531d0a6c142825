// What a feedback report is about, as the settings sheet offers it and the backend's row names
// it ("type").
#pragma once

#include <cstdint>

#include "core/names/names.h"

namespace quendrile::feedback {

enum class FeedbackKind : std::uint8_t { bug, idea };

constexpr auto name_table(names::Of<FeedbackKind>) {
  return names::table<FeedbackKind>({{FeedbackKind::bug, "bug"}, {FeedbackKind::idea, "idea"}});
}

}  // namespace quendrile::feedback
