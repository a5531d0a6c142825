// The kit's enumerations (button kinds, notice kinds, status tones) with their names, and
// the background and foreground colour pair of each tone.
#pragma once

#include <array>
#include <string_view>

#include "interface/design/qd_colors.h"
#include "interface/design/qd_icons.h"

namespace quendrile::design {

enum class QdButtonKind { primary, secondary, quiet, destructive };
enum class QdNoticeKind { info, positive, warning, negative };
enum class QdStatusTone { neutral, info, positive, warning, negative, live };

inline constexpr std::array<std::string_view, 4> kQdButtonKindNames{"primary", "secondary", "quiet",
                                                                    "destructive"};
inline constexpr std::array<std::string_view, 4> kQdNoticeKindNames{"info", "positive", "warning",
                                                                    "negative"};
inline constexpr std::array<std::string_view, 6> kQdStatusToneNames{
    "neutral", "info", "positive", "warning", "negative", "live"};

struct QdTonePair {
  QRgb QdColors::*background;
  QRgb QdColors::*foreground;
};

QdTonePair qdToneColors(QdStatusTone tone);
QdTonePair qdNoticeColors(QdNoticeKind kind);
// The icon of a notice kind: a letter i, a check mark or an exclamation mark in a circle, or
// a warning triangle.
QdIcon qdNoticeIcon(QdNoticeKind kind);

}  // namespace quendrile::design
