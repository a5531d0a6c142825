/*
 * Holds the light and dark colour tables of the desktop interface as 32-bit ARGB values, with
 * alpha in the top byte, and picks between them by brightness. Both tables are function-local
 * statics, built on first use and handed out by const reference, so callers share one instance. A
 * caller that needs other values takes a changed copy through with(), which leaves the shared
 * table as it was.
 */
#include "interface/design/qd_colors.h"

namespace quendrile::design {

const QdColors& QdColors::lightDesktop() {
  // Translucent entries repeat the text colour with less alpha: 0xE0 is 224 of 255, about 88
  // percent, so they blend with whatever lies beneath them.
  static const QdColors colors{
      .canvas = 0xFFF6F7F9,
      .sunken = 0xFFEDEFF3,
      .surface = 0xFFFFFFFF,
      .text = 0xFF14161B,
      .textSecondary = 0xE014161B,
      .textMuted = 0x9C14161B,
      .textFaint = 0x4714161B,
      .line = 0x1414161B,
      .outline = 0x8514161B,
      .accent = 0xFF4A6CF7,
      .accentText = 0xFF3450C4,
      .primary = 0xFF3F5CE6,
      .primaryDeep = 0xFF3A5CE0,
      .live = 0xFF17C3A8,
      .liveText = 0xFF097060,
      .warning = 0xFFE3A53B,
      .warningText = 0xFF8A5A0E,
      .negativeText = 0xFFC0353E,
      .negative = 0xFFC0353E,
      .positiveText = 0xFF17703F,
      .accentSoft = 0xFFE9EDFD,
      .positiveSoft = 0xFFE9F6EF,
      .warningSoft = 0xFFFCF4E4,
      .negativeSoft = 0xFFFBEAEB,
      .liveSoft = 0xFFE5F8F3,
      .fill = 0x0B14161B,
      .fillStrong = 0x1714161B,
      .hover = 0xFFF7F8FA,
      .raised = 0xFFFFFFFF,
  };
  return colors;
}

const QdColors& QdColors::darkDesktop() {
  static const QdColors colors{
      .canvas = 0xFF14161B,
      .sunken = 0xFF16181D,
      .surface = 0xFF1B1E24,
      .text = 0xFFF5F6F8,
      .textSecondary = 0xE0F5F6F8,
      .textMuted = 0x9CF5F6F8,
      .textFaint = 0x47F5F6F8,
      .line = 0x17FFFFFF,
      .outline = 0x5CF5F6F8,
      .accent = 0xFF5E7DF8,
      .accentText = 0xFFA9BCFF,
      .primary = 0xFF3F5CE6,
      .primaryDeep = 0xFF3A5CE0,
      .live = 0xFF3FD9C0,
      .liveText = 0xFF3FD9C0,
      .warning = 0xFFE6B457,
      .warningText = 0xFFE6B457,
      .negativeText = 0xFFF08A8F,
      .negative = 0xFFC0353E,
      .positiveText = 0xFF4FD08A,
      .accentSoft = 0xFF1C2340,
      .positiveSoft = 0xFF15291C,
      .warningSoft = 0xFF2C2413,
      .negativeSoft = 0xFF2E1719,
      .liveSoft = 0xFF0F2622,
      .fill = 0x0FFFFFFF,
      .fillStrong = 0x1FFFFFFF,
      .hover = 0xFF20232A,
      .raised = 0xFF22242B,
  };
  return colors;
}

const QdColors& QdColors::of(QdBrightness brightness) {
  return brightness == QdBrightness::dark ? darkDesktop() : lightDesktop();
}

QdColors QdColors::with(const QdColorOverrides& overrides) const {
  // Starts from a full copy, so fields without a line below, such as text and accent, carry over
  // unchanged. An override that is set wins even when it is 0, fully transparent, because
  // value_or() tests presence and not the value.
  QdColors copy = *this;
  copy.canvas = overrides.canvas.value_or(canvas);
  copy.line = overrides.line.value_or(line);
  copy.fill = overrides.fill.value_or(fill);
  copy.fillStrong = overrides.fillStrong.value_or(fillStrong);
  copy.hover = overrides.hover.value_or(hover);
  copy.raised = overrides.raised.value_or(raised);
  return copy;
}

}  // namespace quendrile::design
