// The kit's own line icons, drawn with QPainter and named as the feedback cases name them
// ("mic", "checkmark", "exclamationmark.triangle", ...).
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <string_view>

namespace quendrile::desktop::hud {

// Whether an icon of that name exists.
bool hasSymbol(std::string_view name);
// Draws the named icon into `box` (drawn for 16 by 16 and scaled) in `colour`; an unknown
// name draws "exclamationmark.circle".
void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& colour);

}  // namespace quendrile::desktop::hud
