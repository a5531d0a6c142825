// The image of the status item: the round mark at rest, with three level bars while
// listening, breathing while processing, a red dot while a meeting records, a badge on trouble.
#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <array>
#include <vector>

#include "Quendrile/desktop/feedback/native_feedback.h"

namespace quendrile::desktop {

enum class StatusGlyph { ready, listening, processing, recording, attention };

namespace status_glyph {

// The glyph for a feedback; a running meeting recording wins over everything.
StatusGlyph select(const NativeFeedback& feedback, bool recording);

// The resting bars of the listening glyph.
inline constexpr std::array<double, 3> restingLevels{0.43, 0.43, 0.43};
// Heights in points of the left, middle and right bar for a level history (oldest first):
// the newest level drives the middle bar; a history of another length rests.
std::array<double, 3> barHeights(const std::vector<double>& levels);
// The animation frame 0...10 of a phase 0...1.
int frameNumber(double phase);

// Tray panels show images as they are, so every image is drawn for a light panel (dark ink)
// or a dark one (light ink). `scale` is the device pixel ratio.
QImage mark(bool dark, double scale);
QImage listening(const std::vector<double>& levels, bool dark, double scale);
QImage breathing(double phase, bool dark, double scale);
QImage recordingDot(double phase, bool dark, double scale);
QImage attention(bool dark, bool plain, double scale);

// The size in points of each glyph's image.
QSizeF pointSize(StatusGlyph glyph);
// `image` centred in a transparent square (tray icons are square).
QImage squared(const QImage& image);
// `image` over a one-point rim of the opposite tone (light around dark ink, dark around light
// ink). The panel's colour is the desktop's and may not match the application's palette (a
// dark application theme on a light panel): with the rim the glyph reads on either.
QImage outlined(const QImage& image, bool dark);

}  // namespace status_glyph
}  // namespace quendrile::desktop
