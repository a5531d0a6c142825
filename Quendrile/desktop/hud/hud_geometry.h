// The numbers of the floating-surface kit without any drawing: level mapping and wave bar
// heights, capsule layout and text shortening, panel placement, timing curves.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::desktop::hud {

// Panel and capsule geometry, in points (top-left origin, as Qt draws).
inline constexpr double kPanelWidth = 520;
inline constexpr double kPanelHeight = 134;
inline constexpr double kCapsuleHeight = 36;
inline constexpr double kCapsuleBottomInset = 58;  // capsule bottom edge above the panel's
inline constexpr double kShadowMargin = 40;
inline constexpr double kMinCapsuleWidth = 64;
inline constexpr double kMaxCapsuleWidth = 440;
inline constexpr double kPadding = 14;  // each side
inline constexpr double kItemGap = 8;
inline constexpr double kCornerRadius = 18;
// The capsule's top edge inside the panel.
inline constexpr double kCapsuleTop = kPanelHeight - kCapsuleBottomInset - kCapsuleHeight;

// The wave: five bars, newest level in the middle.
inline constexpr std::array<double, 5> kEnvelope{0.5, 0.8660254037844386, 1.0, 0.8660254037844386,
                                                 0.5};
inline constexpr std::array<double, 5> kRestingLevels{0.43, 0.43, 0.43, 0.43, 0.43};
inline constexpr std::array<int, 5> kOrder{0, 2, 4, 3, 1};
inline constexpr double kWaveWidth = 27;
inline constexpr double kWaveHeight = 16;

// An input level (linear amplitude) mapped to 0...1 on a decibel scale: -45 dBFS and below
// (and anything not finite or at most 0.0001) is 0, 0 dBFS and above is 1.
double shaped(double level);
// Bar heights for five levels (already shaped): at least 4 points, up to 16 x envelope.
std::array<double, 5> heights(const std::array<double, 5>& levels);
// The levels the bars show for a history (oldest first): reordered by kOrder.
std::array<double, 5> barLevels(const std::array<double, 5>& history);

// The text before its first clause separator (" — ", "——", ": ", ". ", "。"), trimmed of
// spaces, full stops and ideographic full stops at both ends.
std::string leadingClause(std::string_view text);

// Where the items of a capsule go: the capsule width and each item's origin.
struct CapsuleLayout {
  double width = kMinCapsuleWidth;
  std::vector<double> x;
  std::vector<double> y;
};
// Lays out items of the given sizes side by side, centred, within `widthLimit`.
CapsuleLayout layoutCapsule(const std::vector<std::array<double, 2>>& sizes, double widthLimit);
// Room left for the text next to other items of the given total width and count.
double textRoom(double widthLimit, double otherItemsWidth, int otherItemCount);

// "%d:%02d ⎋" of whole seconds (negative counts as 0).
std::string elapsedText(int seconds);

// The largest capsule width for a screen whose visible frame is `visibleWidth` wide.
double widthLimitFor(double visibleWidth);

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
// The panel's top-left corner for a visible frame (top-left origin): centred, its capsule's
// bottom edge 24 points above the frame's bottom.
std::array<double, 2> panelOrigin(const Rect& visibleFrame);
// The capsule inside the panel for a capsule width.
Rect capsuleRect(double width);

// A keycap's width for the width of its text.
double keycapWidth(double textWidth);

// Rounds halves away from zero, as item positions are rounded.
double roundHalfAway(double value);

// A cubic Bézier timing curve from (0,0) to (1,1).
struct TimingCurve {
  double x1, y1, x2, y2;
  // Progress at time fraction t (clamped to 0...1).
  double valueAt(double t) const;
};
inline constexpr TimingCurve kSpring{0.32, 0.72, 0, 1};
inline constexpr TimingCurve kEase{0.2, 0.8, 0.2, 1};
inline constexpr TimingCurve kLinear{0, 0, 1, 1};
inline constexpr TimingCurve kEaseInOut{0.42, 0, 0.58, 1};

}  // namespace quendrile::desktop::hud
