/*
 * Draws the sheet's look: Sheet supplies the fonts and colours, SheetFill paints a rounded box and
 * SheetButton a clickable label. Both widgets ask Sheet::isDark about their own palette on each
 * paint, so a palette change shows at the next repaint with no cached colour to refresh.
 * SheetButton also reads the display options while painting and shortens its title to the width
 * the layout has given it.
 */
#include "Quendrile/desktop/correction/sheet.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "Quendrile/desktop/hud/hud.h"

namespace quendrile::desktop {
namespace {

QFont font(double points, QFont::Weight weight) {
  QFont f;
  f.setPointSizeF(points);
  f.setWeight(weight);
  return f;
}

QColor ink(double alpha) { return QColor::fromRgbF(20 / 255.0, 22 / 255.0, 27 / 255.0, alpha); }
QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, alpha); }

constexpr double buttonRadius = 7;
constexpr int buttonHeight = 30;
constexpr int titleInset = 12;

}  // namespace

QFont Sheet::title() { return font(14, QFont::DemiBold); }
QFont Sheet::body() { return font(13, QFont::Normal); }
QFont Sheet::primaryLabel() { return font(13, QFont::DemiBold); }
QColor Sheet::fill(bool dark) { return dark ? white(0.06) : ink(0.045); }
QColor Sheet::strongFill(bool dark) { return dark ? white(0.12) : ink(0.09); }
QColor Sheet::hairline(bool dark) { return dark ? white(0.14) : ink(0.12); }
QColor Sheet::primary() { return QColor(0, 122, 255); }
QColor Sheet::background(bool dark) {
  return dark ? QColor(40, 40, 44, 250) : QColor(246, 246, 248, 250);
}
bool Sheet::isDark(const QWidget& widget) {
  // Judges by the window colour actually in the palette: lightness runs from 0 to 255, so 127
  // counts as dark and 128 as light.
  return widget.palette().color(QPalette::Window).lightness() < 128;
}

SheetFill::SheetFill(Colour fill, double radius, std::optional<Colour> edge, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius), edge_(edge) {
  // Clicks pass through the box to whatever lies beneath it, as it is only decoration.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SheetFill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = Sheet::isDark(*this);
  // An override wins over the edge given at construction and is used as it is, in light and dark
  // alike; with neither there is no outline.
  const std::optional<QColor> edge =
      edgeOverride ? edgeOverride : (edge_ ? std::optional<QColor>((*edge_)(dark)) : std::nullopt);
  // A pen is centred on its path, so half the stroke would fall outside the widget and be clipped.
  // An edge of width 1 moves the box in by 0.5 on each side.
  const double inset = edge ? edgeWidth / 2 : 0;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  painter.setBrush(fill_(dark));
  painter.setPen(edge ? QPen(*edge, edgeWidth) : QPen(Qt::NoPen));
  painter.drawRoundedRect(box, radius_, radius_);
}

SheetButton::SheetButton(const QString& title, bool primary, QWidget* parent)
    : QAbstractButton(parent), primary_(primary) {
  setText(title);
  setFixedHeight(buttonHeight);
  // With Ignored the layout disregards the hint's width, so a long title cannot widen the button;
  // it is elided instead.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(title);
}

QSize SheetButton::sizeHint() const {
  // Measured in the primary label's font for both kinds of button, and rounded up so that a
  // fraction of a pixel does not cut the text.
  const int width =
      static_cast<int>(std::ceil(QFontMetricsF(Sheet::primaryLabel()).horizontalAdvance(text())));
  return QSize(width + 2 * titleInset, buttonHeight);
}

QString SheetButton::shownTitle() const {
  const QFont font = primary_ ? Sheet::primaryLabel() : Sheet::body();
  // A button 200 wide leaves 200 - 2 * 12 = 176 for the text; below 24 the width is held at 0
  // rather than going negative.
  return QFontMetrics(font).elidedText(text(), Qt::ElideRight,
                                       std::max(0, width() - 2 * titleInset));
}

void SheetButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = Sheet::isDark(*this);
  const QRectF bounds = rect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(primary_ ? Sheet::primary() : Sheet::strongFill(dark));
  painter.drawRoundedRect(bounds, buttonRadius, buttonRadius);
  if (isDown()) {
    // A second, translucent black layer darkens whichever fill lies below, so the pressed state
    // needs no colour of its own.
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12));
    painter.drawRoundedRect(bounds, buttonRadius, buttonRadius);
  }
  const QColor label = palette().color(QPalette::WindowText);
  if (!primary_ && hud::displayOptions().increaseContrast) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(label, 1));
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), buttonRadius, buttonRadius);
  }
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Sheet::primary().lighter(130), 2));
    // The ring is 2 wide, so moving it in by 1 keeps its outer edge on the button's bounds.
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), buttonRadius, buttonRadius);
  }
  painter.setFont(primary_ ? Sheet::primaryLabel() : Sheet::body());
  painter.setPen(primary_ ? QColor(Qt::white) : label);
  painter.drawText(bounds.adjusted(titleInset, 0, -titleInset, 0), Qt::AlignCenter, shownTitle());
}

}  // namespace quendrile::desktop
