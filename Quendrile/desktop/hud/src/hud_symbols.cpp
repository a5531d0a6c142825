/*
 * Draws small line icons from a fixed table of names and functions. drawSymbol looks up the name,
 * prepares the painter with a scaled 16 by 16 grid and a round pen, and runs the function found.
 * The icon functions rely on that setup and take their colour from the pen. They may change pen
 * and brush freely, because drawSymbol restores the painter afterwards.
 */
#include "Quendrile/desktop/hud/hud_symbols.h"

#include <QPainterPath>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace quendrile::desktop::hud {
namespace {

// Each icon is drawn on a 16 by 16 grid with a 1.5-point pen (or filled where noted).
using Draw = void (*)(QPainter&);

// Five vertical bars, centred on y = 8 and spaced 2.75 apart, run from x = 2.5 to 13.5.
void waveformBars(QPainter& p) {
  const std::array<double, 5> h{4, 9, 13, 8, 5};
  for (int i = 0; i < 5; ++i) {
    const double x = 2.5 + 2.75 * i;
    p.drawLine(QPointF(x, 8 - h[i] / 2), QPointF(x, 8 + h[i] / 2));
  }
}

void waveform(QPainter& p) { waveformBars(p); }

// A slash across an icon, with a gap in the plate's colour so it reads apart from the lines.
void slash(QPainter& p) {
  const QPen pen = p.pen();
  QPen gap = pen;
  // Must equal plateColour in hud.cpp, or the gap shows up as a stripe on the capsule.
  gap.setColor(QColor(22, 22, 24));
  // With the 1.5-point pen the gap is 3.5 wide, leaving one point clear on each side of the slash.
  gap.setWidthF(pen.widthF() + 2);
  p.setPen(gap);
  p.drawLine(QPointF(2.5, 1.5), QPointF(13.5, 14.5));
  p.setPen(pen);
  p.drawLine(QPointF(2.5, 1.5), QPointF(13.5, 14.5));
}

void waveformSlash(QPainter& p) {
  // The icon comes first because the slash's gap works by painting over it.
  waveformBars(p);
  slash(p);
}

void micBody(QPainter& p) {
  p.drawRoundedRect(QRectF(5.75, 1.5, 4.5, 8), 2.25, 2.25);
  QPainterPath cup;
  cup.moveTo(3.25, 7.5);
  cup.cubicTo(3.25, 13, 12.75, 13, 12.75, 7.5);
  p.drawPath(cup);
  // The cup's curve bottoms out at about y = 11.6, so the stem starts right at it.
  p.drawLine(QPointF(8, 11.7), QPointF(8, 14.5));
}

void mic(QPainter& p) { micBody(p); }

void micSlash(QPainter& p) {
  micBody(p);
  slash(p);
}

void ellipsis(QPainter& p) {
  // Read before the pen is switched off, since the dots are filled with a brush of the same
  // colour.
  const QColor colour = p.pen().color();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(3 + 5 * i, 8), 1.3, 1.3);
}

void checkmark(QPainter& p) {
  QPainterPath path;
  path.moveTo(2.5, 8.5);
  path.lineTo(6.25, 12.25);
  path.lineTo(13.5, 3.75);
  p.drawPath(path);
}

void clipboard(QPainter& p) {
  p.drawRoundedRect(QRectF(3, 2.75, 10, 12), 1.75, 1.75);
  p.drawRoundedRect(QRectF(5.75, 1.25, 4.5, 2.75), 1, 1);
}

void arrowsLeftRight(QPainter& p) {
  p.drawLine(QPointF(2.5, 5.5), QPointF(13, 5.5));
  // The temporary array lives until the end of the full call, so passing its data pointer is
  // valid.
  p.drawPolyline(std::array{QPointF(10.25, 2.75), QPointF(13, 5.5), QPointF(10.25, 8.25)}.data(),
                 3);
  p.drawLine(QPointF(3, 10.5), QPointF(13.5, 10.5));
  p.drawPolyline(std::array{QPointF(5.75, 7.75), QPointF(3, 10.5), QPointF(5.75, 13.25)}.data(), 3);
}

void exclamationCircle(QPainter& p) {
  p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
  p.drawLine(QPointF(8, 4.5), QPointF(8, 8.75));
  // A point drawn with the round-capped pen comes out as a dot as wide as the pen.
  p.drawPoint(QPointF(8, 11.5));
}

void exclamationTriangle(QPainter& p) {
  QPainterPath path;
  path.moveTo(8, 1.75);
  path.lineTo(14.75, 13.75);
  path.lineTo(1.25, 13.75);
  path.closeSubpath();
  p.drawPath(path);
  p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
  p.drawPoint(QPointF(8, 11.75));
}

void uturnBackward(QPainter& p) {
  QPainterPath path;
  path.moveTo(3.5, 6);
  path.lineTo(10, 6);
  path.cubicTo(15, 6, 15, 13.5, 10, 13.5);
  path.lineTo(6.5, 13.5);
  p.drawPath(path);
  p.drawPolyline(std::array{QPointF(6.5, 2.75), QPointF(3.25, 6), QPointF(6.5, 9.25)}.data(), 3);
}

void xmark(QPainter& p) {
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void lock(QPainter& p) {
  QPainterPath shackle;
  shackle.moveTo(5, 7);
  shackle.lineTo(5, 5);
  shackle.cubicTo(5, 1, 11, 1, 11, 5);
  shackle.lineTo(11, 7);
  p.drawPath(shackle);
  // Fills the body only; the shackle is already drawn as an open line.
  p.setBrush(p.pen().color());
  p.drawRoundedRect(QRectF(3, 7, 10, 7.5), 1.5, 1.5);
}

void keyboard(QPainter& p) {
  p.drawRoundedRect(QRectF(1.25, 3.75, 13.5, 8.5), 1.75, 1.75);
  QPen dots = p.pen();
  // Slightly thinner than the outline so that the keys, 2.1 apart, stay separate. The space bar
  // below uses this pen too.
  dots.setWidthF(1.3);
  p.setPen(dots);
  for (int i = 0; i < 5; ++i) p.drawPoint(QPointF(3.75 + 2.1 * i, 6.25));
  // Starts half a key spacing further in than the row above, which staggers the two rows.
  for (int i = 0; i < 4; ++i) p.drawPoint(QPointF(4.8 + 2.1 * i, 8.25));
  p.drawLine(QPointF(5.5, 10.25), QPointF(10.5, 10.25));
}

// The names are the ones feedback symbols use, matched exactly. The array size has to grow with
// each added entry.
constexpr std::array<std::pair<std::string_view, Draw>, 14> kSymbols{{
    {"waveform", waveform},
    {"waveform.slash", waveformSlash},
    {"mic", mic},
    {"mic.slash", micSlash},
    {"ellipsis", ellipsis},
    {"checkmark", checkmark},
    {"clipboard", clipboard},
    {"arrow.left.arrow.right", arrowsLeftRight},
    {"exclamationmark.circle", exclamationCircle},
    {"exclamationmark.triangle", exclamationTriangle},
    {"arrow.uturn.backward", uturnBackward},
    {"xmark", xmark},
    {"lock", lock},
    {"keyboard", keyboard},
}};

// Returns null for an unknown name, which hasSymbol reports as false and drawSymbol replaces with
// the circled exclamation mark.
Draw find(std::string_view name) {
  for (const auto& [known, draw] : kSymbols) {
    if (known == name) return draw;
  }
  return nullptr;
}

}  // namespace

bool hasSymbol(std::string_view name) { return find(name) != nullptr; }

void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& colour) {
  Draw draw = find(name);
  if (!draw) draw = exclamationCircle;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  // Scales the pen along with the shape: a 32 by 32 box doubles the 1.5-point lines to 3. A box
  // that is not square stretches the icon.
  painter.scale(box.width() / 16, box.height() / 16);
  QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  // Icons start unfilled; those with solid parts set their own brush.
  painter.setBrush(Qt::NoBrush);
  draw(painter);
  painter.restore();
}

}  // namespace quendrile::desktop::hud
