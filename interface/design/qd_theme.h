// The Qt Widgets theme of one brightness, built from the colour tokens and the type scale:
// palette, default font, style and style sheet, and the metrics the kit's buttons share.
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

#include "interface/design/qd_colors.h"

class QApplication;

namespace quendrile::design {

// Shared by every button of the kit.
struct QdButtonMetrics {
  static constexpr double pressedOverlay = 0.14;
  static constexpr double hoveredOverlay = 0.07;
  static constexpr double focusedOverlay = 0.10;
  static constexpr int paddingX = 12;
  static constexpr int quietPaddingX = 8;
  static constexpr int paddingY = 6;
  static constexpr int minimumSize = 28;
  static constexpr double radius = 8;
};

// Text fields: content padding, radius and the focused and error borders.
struct QdFieldMetrics {
  static constexpr int paddingX = 10;
  static constexpr int paddingY = 7;
  static constexpr double radius = 8;
  static constexpr double focusedBorder = 1.5;
  static constexpr double errorBorder = 1.0;
  static constexpr double readOnlyBorder = 1.0;
};
// A read-only field's frame is the outline colour at this opacity (full while focused).
inline constexpr double kQdReadOnlyBorderOpacity = 0.5;

// The time the pointer rests before a tooltip shows.
inline constexpr int kQdTooltipDelayMs = 500;
// The selection highlight is the accent colour at this opacity.
inline constexpr double kQdSelectionOpacity = 0.24;

struct QdTheme {
  QdBrightness brightness;
  QdColors colors;
  QPalette palette;
  QFont font;
  QString styleSheet;
};

QdTheme buildQdTheme(QdBrightness brightness);

// Makes the theme the application's: palette, fonts, style, style sheet and colour record.
void applyQdTheme(QApplication& app, const QdTheme& theme);

// A token with its alpha multiplied by `opacity`.
QColor qdWithOpacity(QRgb token, double opacity);

}  // namespace quendrile::design
