/*
 * Draws and lays out the parts of the home header: the background, the spinner, the status line
 * with its dot, the shortcut banner, the failure text and the after-dictation line. The parts take
 * their content in the constructor. Painting code looks its colours up in the theme on each paint,
 * so a theme change needs a repaint and no rebuild. The banner's keycap is not a widget: the
 * layout reserves its place and the paint event draws into it.
 */
#include "interface/screens/home/src/home_parts.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_text_block.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::screens::home {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;
using design::QdThemeAccess;

namespace {

// Scales the colour's own alpha instead of replacing it, so a translucent theme colour stays so:
// 0.5 scaled by 0.8 gives 0.4.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(color.alphaF() * alpha);
  return color;
}

// A soft shadow under a rounded box: a few widening rings of falling opacity.
void paintSoftShadow(QPainter& painter, const QRectF& box, double radius) {
  painter.save();
  painter.setPen(Qt::NoPen);
  // The rings overlap, so the shade is deepest next to the box, where three layers of alpha 6 lie
  // on each other, and faintest at the rim, where there is one. Each is shifted down by one pixel:
  // ring 3 reaches 2 pixels above the box and 4 below.
  for (int ring = 3; ring >= 1; --ring) {
    painter.setBrush(QColor(0, 0, 0, 6));
    painter.drawRoundedRect(box.adjusted(-ring, -ring + 1, ring, ring + 1), radius + ring,
                            radius + ring);
  }
  painter.restore();
}

// Names the widget for assistive technology and announces the name as it changes.
void announce(QWidget* widget, const QString& text) {
  widget->setAccessibleName(text);
  if (QAccessible::isActive()) {
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

// The dot with its halo, in one colour token.
class StatusDot final : public QWidget {
 public:
  // The role must not be null, since painting dereferences it. liveStatusRow sets one in every
  // row.
  StatusDot(design::QdColorRole color, QWidget* parent) : QWidget(parent), color_(color) {
    const int side = StatusLine::dot + 2 * StatusLine::halo;
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor color = QdColors::c(QdThemeAccess::qd(this).*color_);
    painter.setBrush(withAlpha(color, 0.22));
    // The halo fills the whole widget; the inset below then leaves a solid disc exactly `dot` wide
    // in the middle.
    painter.drawEllipse(QRectF(rect()));
    painter.setBrush(color);
    const double inset = StatusLine::halo;
    painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
  }

 private:
  design::QdColorRole color_;
};

}  // namespace

void CanvasArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(QdThemeAccess::qd(this).canvas));
}

// One turn takes 900 ms and a loop count of -1 repeats it without end. Each step merely schedules
// a repaint, which reads the current angle.
HomeSpinner::HomeSpinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(side, side);
  turn_.setStartValue(0.0);
  turn_.setEndValue(360.0);
  turn_.setDuration(900);
  turn_.setLoopCount(-1);
  connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  turn_.start();
}

void HomeSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = QdThemeAccess::qd(this);
  const double width = 2.5;
  // A stroke is centred on its outline, so 1.25 pixels of it lie outside the box. The inset of 2.5
  // keeps it clear of the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(width, width, -width, -width);
  painter.setPen(QPen(QdColors::c(colors.fillStrong), width));
  painter.drawEllipse(box);
  QPen arc(QdColors::c(colors.accentText), width);
  arc.setCapStyle(Qt::RoundCap);
  painter.setPen(arc);
  // Qt measures arcs in sixteenths of a degree, counter-clockwise when positive, so the minus sign
  // makes it turn clockwise: at 90 degrees the start is -1440. The arc spans 100 degrees.
  const int start = static_cast<int>(-turn_.currentValue().toDouble() * 16);
  painter.drawArc(box, start, 100 * 16);
}

StatusLine::StatusLine(const HomeStatusLine& line, QWidget* parent)
    : QWidget(parent), color_(line.color) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(gap);
  row->addWidget(new StatusDot(line.color, this), 0, Qt::AlignVCenter);
  text_ = new QdText(line.text, QdScale::caption(), line.color, this);
  row->addWidget(text_, 1);
  // The dot carries colour alone, so the line as a whole bears the text as its accessible name.
  announce(this, line.text);
}

// `status` may be null; otherwise the banner takes it over as its child and places it under the
// sentence.
ShortcutBanner::ShortcutBanner(const QString& shortcut, const QString& sentence, QWidget* status,
                               QWidget* parent)
    : QWidget(parent), shortcut_(shortcut) {
  setObjectName(QStringLiteral("home-banner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(0);
  const double labelWidth = design::QdTextBlock::naturalWidth(shortcut, QdScale::title());
  // The label width is rounded up and given 24 pixels of room: 61.2 becomes 62 and then 86.
  // keycapMin is the lower limit, so a one-letter shortcut still gets a square key.
  const int keycapWidth = std::max(keycapMin, static_cast<int>(std::ceil(labelWidth)) + 24);
  keycap_ = new QSpacerItem(keycapWidth, keycapMin, QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addItem(keycap_);
  row->addSpacing(14);  // a box layout puts no spacing next to a spacer item

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  sentence_ = new QdText(sentence, QdScale::heading(), &QdColors::text, this);
  sentence_->setObjectName(QStringLiteral("home-banner-sentence"));
  // This stretch and its twin at the end centre the sentence and the status vertically beside the
  // keycap.
  column->addStretch(1);
  column->addWidget(sentence_);
  if (status != nullptr) {
    status->setParent(this);
    column->addWidget(status);
  }
  column->addStretch(1);
  row->addLayout(column, 1);
}

// In the banner's coordinates, and meaningful only once the layout has run.
QRect ShortcutBanner::keycapRect() const { return keycap_->geometry(); }

void ShortcutBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = QdThemeAccess::qd(this);
  const double hairline = design::QdHairline::qdHairlineWidth(this);
  // Moved in by half a line width, so that the outer half of the border is not clipped at the
  // widget's edge.
  const QRectF panel =
      QRectF(rect()).adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2);
  QLinearGradient fill(panel.topLeft(), panel.bottomRight());
  fill.setColorAt(0, withAlpha(QdColors::c(colors.accentSoft), 0.8));
  fill.setColorAt(1, withAlpha(QdColors::c(colors.liveSoft), 0.7));
  painter.setPen(QPen(QdColors::c(colors.line), hairline));
  painter.setBrush(fill);
  painter.drawRoundedRect(panel, radius, radius);

  const QRectF keycap = QRectF(keycapRect());
  // The shadow comes first, so that the cap painted over it leaves just the rim visible.
  paintSoftShadow(painter, keycap, keycapRadius);
  painter.setPen(QPen(QdColors::c(colors.fillStrong), hairline));
  painter.setBrush(QdColors::c(colors.surface));
  painter.drawRoundedRect(keycap.adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2),
                          keycapRadius, keycapRadius);
  design::QdTextBlock::draw(painter, keycap, shortcut_, QdScale::title(), QdColors::c(colors.text),
                            Qt::AlignCenter, false);
}

FailureDetail::FailureDetail(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setObjectName(QStringLiteral("home-failure-detail"));
  setWordWrap(true);
  // Without this, QLabel guesses the format, and a message containing tags could be rendered as
  // rich text instead of shown as written.
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFont(QdScale::label().font());
  setContentsMargins(2, 0, 0, 0);
  setCursor(Qt::IBeamCursor);
}

void FailureDetail::paintEvent(QPaintEvent* event) {
  const QColor muted = QdColors::c(QdThemeAccess::qd(this).textMuted);
  // Setting the palette schedules another paint, so it is done only when the theme's colour
  // differs; doing it every time would repaint forever.
  if (palette().color(QPalette::WindowText) != muted) {
    QPalette colored = palette();
    colored.setColor(QPalette::WindowText, muted);
    colored.setColor(QPalette::Text, muted);
    setPalette(colored);
  }
  QLabel::paintEvent(event);
}

AfterLine::AfterLine(const HomeAfterLine& line, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("home-after"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // A label without a callback gives no button. This is settled before onAction is moved into the
  // button, after which it must not be tested.
  const bool hasAction = !line.actionLabel.isEmpty() && onAction;
  if (!line.text.isEmpty()) {
    const design::QdColorRole color =
        line.kind == AfterKind::warning ? &QdColors::warningText : &QdColors::accentText;
    const design::QdIcon icon =
        line.kind == AfterKind::warning ? design::QdIcons::exclamationCircle() : undoArrowIcon();
    row->addWidget(new design::QdIconView(icon, color, QSize(iconSide, iconSide),
                                          QRectF(0, 0, iconSide, iconSide), this),
                   0, Qt::AlignVCenter);
    row->addSpacing(8);
    text_ = new QdText(line.text, QdScale::caption(), color, this);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    announce(this, line.text);
    // Needed only between text and button; homeModel fills one or the other, but the widget
    // accepts both.
    if (hasAction) row->addSpacing(12);
  }
  if (hasAction) {
    button_ = new QdButton(line.actionLabel, std::move(onAction), QdButtonKind::secondary, this);
    row->addWidget(button_, 0, Qt::AlignVCenter);
  }
  // Without a text nothing else in the row stretches, so this keeps a lone button at its leading
  // edge.
  if (line.text.isEmpty()) row->addStretch(1);
}

// The arrow is drawn on a grid 14 units wide, scaled by the box width alone, so the box should be
// square. At 28 pixels a unit is 2 pixels and the pen 3 wide.
design::QdIcon undoArrowIcon() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = box.width() / 14.0;
    QPen pen(color, 1.5 * unit);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto at = [&](double x, double y) {
      return QPointF(box.left() + x * unit, box.top() + y * unit);
    };
    // The shaft runs right along the upper line, bends round and returns to the left on the lower
    // one.
    QPainterPath path(at(3, 6));
    path.lineTo(at(9, 6));
    path.cubicTo(at(13.5, 6), at(13.5, 12), at(9, 12));
    path.lineTo(at(5, 12));
    painter.drawPath(path);
    // The tip of the head lies at (3, 6), the point where the shaft starts, so both must move
    // together.
    QPainterPath head(at(5.5, 3.5));
    head.lineTo(at(3, 6));
    head.lineTo(at(5.5, 8.5));
    painter.drawPath(head);
    painter.restore();
  };
}

}  // namespace quendrile::screens::home
