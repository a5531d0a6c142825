/*
 * Does the kit's arithmetic as functions of their arguments and the header's constants, with no
 * state kept between calls. For the wave, a level goes through shaped, barLevels puts a history in
 * bar order and heights turns levels into points. For a capsule, widthLimitFor bounds the width,
 * textRoom says what is left for text and layoutCapsule places the items.
 */
#include "Quendrile/desktop/hud/hud_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quendrile::desktop::hud {

// An amplitude of 0.1 is -20 dB, so it maps to (-20 + 45) / 45, about 0.56.
double shaped(double level) {
  if (!std::isfinite(level)) level = 0;
  level = std::clamp(level, 0.0, 1.0);
  // Keeps zero away from the logarithm.
  if (level <= 0.0001) return 0;
  return std::clamp((20 * std::log10(level) + 45) / 45, 0.0, 1.0);
}

std::array<double, 5> heights(const std::array<double, 5>& levels) {
  std::array<double, 5> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double level = std::isnan(levels[i]) || levels[i] < 0 ? 0 : std::min(levels[i], 1.0);
    // At level 0 the middle bar is 0.3 * 16 = 4.8 points; the outer ones would be 2.4 and are
    // raised to 4.
    out[i] = std::max(4.0, (0.3 + 0.7 * level) * kWaveHeight * kEnvelope[i]);
  }
  return out;
}

std::array<double, 5> barLevels(const std::array<double, 5>& history) {
  std::array<double, 5> out{};
  // The last history entry, the newest, lands in the middle bar, and older ones alternate
  // outwards.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = history[kOrder[i]];
  return out;
}

namespace {

void cutBefore(std::string& text, std::string_view separator) {
  const auto at = text.find(separator);
  if (at != std::string::npos) text.erase(at);
}

// Removes at most one piece per call and says whether it did, so callers loop until nothing is
// left to trim.
bool trimEnd(std::string& text, bool front) {
  static constexpr std::string_view kIdeographicStop = "\u3002";
  for (std::string_view piece : {std::string_view(" "), std::string_view("."), kIdeographicStop}) {
    if (text.size() < piece.size()) continue;
    if (front ? text.starts_with(piece) : text.ends_with(piece)) {
      front ? text.erase(0, piece.size()) : text.erase(text.size() - piece.size());
      return true;
    }
  }
  return false;
}

}  // namespace

std::string leadingClause(std::string_view input) {
  std::string text(input);
  // Each cut works on what the previous ones left, so the order of separators does not protect a
  // later clause.
  for (std::string_view separator : {" \u2014 ", "\u2014\u2014", ": ", ". ", "\u3002"}) {
    cutBefore(text, separator);
  }
  while (trimEnd(text, true)) {
  }
  while (trimEnd(text, false)) {
  }
  return text;
}

// A 16-point icon and a 60-point text total 84 with their gap, giving a width of 112 and x
// positions 14 and 38.
CapsuleLayout layoutCapsule(const std::vector<std::array<double, 2>>& sizes, double widthLimit) {
  CapsuleLayout layout;
  double total = 0;
  for (const auto& size : sizes) total += size[0];
  if (!sizes.empty()) total += kItemGap * static_cast<double>(sizes.size() - 1);
  // The inner max keeps the upper bound from dropping below the lower one, which clamp requires.
  layout.width = std::clamp(std::ceil(total + 2 * kPadding), kMinCapsuleWidth,
                            std::max(kMinCapsuleWidth, widthLimit));
  double x = (layout.width - total) / 2;
  for (const auto& size : sizes) {
    layout.x.push_back(x);
    layout.y.push_back(roundHalfAway((kCapsuleHeight - size[1]) / 2));
    x += size[0] + kItemGap;
  }
  return layout;
}

double textRoom(double widthLimit, double otherItemsWidth, int otherItemCount) {
  // Each other item also costs one gap: a limit of 440 with one 16-point icon leaves 388.
  return std::max(0.0, widthLimit - 2 * kPadding - (otherItemsWidth + kItemGap * otherItemCount));
}

std::string elapsedText(int seconds) {
  seconds = std::max(0, seconds);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d:%02d", seconds / 60, seconds % 60);
  return std::string(buffer) + " \u238b";
}

double widthLimitFor(double visibleWidth) {
  return std::max(kMinCapsuleWidth, std::min(kMaxCapsuleWidth, visibleWidth - 32));
}

std::array<double, 2> panelOrigin(const Rect& frame) {
  const double bottom = frame.y + frame.height;
  // The capsule ends 58 points above the panel's bottom, so the panel reaches 34 points below the
  // frame.
  return {frame.x + frame.width / 2 - kPanelWidth / 2,
          bottom - 24 + kCapsuleBottomInset - kPanelHeight};
}

Rect capsuleRect(double width) {
  return {(kPanelWidth - width) / 2, kCapsuleTop, width, kCapsuleHeight};
}

double keycapWidth(double textWidth) { return std::max(std::ceil(textWidth) + 10, 20.0); }

double roundHalfAway(double value) { return std::round(value); }

double TimingCurve::valueAt(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  auto bezier = [](double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  // Solve x(s) = t by bisection; x is monotonic for control points inside 0...1.
  double low = 0, high = 1, s = t;
  // Forty halvings narrow the interval far below anything visible.
  for (int i = 0; i < 40; ++i) {
    s = (low + high) / 2;
    (bezier(x1, x2, s) < t ? low : high) = s;
  }
  return bezier(y1, y2, s);
}

}  // namespace quendrile::desktop::hud
