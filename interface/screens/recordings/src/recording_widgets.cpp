/*
 * Provides the small painted building blocks of the recording screens: icons, spoken texts and
 * messages, a level bar, a card of rows and an icon button. Icons are functions that receive a
 * painter, a box and a colour, so the same kind of value serves IconButton and the icon view in
 * RecordingMessage. Live texts and messages alert assistive technology through one shared helper
 * when they are shown. The widgets' own paint handlers look colours up in the theme while
 * painting, so a repaint picks up the current one.
 */
#include "interface/screens/recordings/recording_widgets.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "interface/design/qd_accessibility.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_selectable_text.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::screens::recordings {

using design::QdColors;
using design::QdIcon;
using design::QdThemeAccess;

namespace {

// Icons are drawn on a 16-unit grid scaled into their box.
struct Grid {
  Grid(QPainter& painter, const QRectF& box, const QColor& color) : painter(painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 16.0, box.height() / 16.0);
    pen = QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    brush = QBrush(color);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
  }
  // Pairs with the save() in the constructor, so the scaling, pen and brush do not leak into what
  // the caller paints next.
  ~Grid() { painter.restore(); }
  void fill() {
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
  }
  void stroke() {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
  }
  QPainter& painter;
  QPen pen;
  QBrush brush;
};

}  // namespace

QdIcon RecordingIcons::record() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.fill();
    painter.drawEllipse(QPointF(8, 8), 4.5, 4.5);
  };
}

QdIcon RecordingIcons::pause() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.fill();
    painter.drawRoundedRect(QRectF(4, 3, 2.8, 10), 1, 1);
    painter.drawRoundedRect(QRectF(9.2, 3, 2.8, 10), 1, 1);
  };
}

QdIcon RecordingIcons::play() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.fill();
    QPainterPath path(QPointF(5, 3));
    path.lineTo(QPointF(13, 8));
    path.lineTo(QPointF(5, 13));
    path.closeSubpath();
    painter.drawPath(path);
  };
}

QdIcon RecordingIcons::stop() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    g.fill();
    painter.drawRoundedRect(QRectF(4, 4, 8, 8), 1.5, 1.5);
  };
}

QdIcon RecordingIcons::waveform() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    const double heights[] = {4, 9, 12, 7, 3};
    // Bars are centred on y = 8. The first has x = 2.5 and height 4 and runs from 6 to 10; the
    // third has x = 8 and height 12 and runs from 2 to 14.
    for (int i = 0; i < 5; ++i) {
      const double x = 2.5 + i * 2.75;
      painter.drawLine(QPointF(x, 8 - heights[i] / 2), QPointF(x, 8 + heights[i] / 2));
    }
  };
}

QdIcon RecordingIcons::restore() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 120 degrees and sweeps 290, ending at 50, which leaves a 70-degree gap at the
    // top.
    painter.drawArc(QRectF(3, 3, 10, 10), 120 * 16, 290 * 16);
    QPainterPath head(QPointF(2.4, 3.2));
    head.lineTo(QPointF(5, 5.6));
    head.lineTo(QPointF(5.8, 2.2));
    painter.drawPath(head);
    painter.drawLine(QPointF(8, 5.5), QPointF(8, 8.3));
    painter.drawLine(QPointF(8, 8.3), QPointF(10, 9.6));
  };
}

QdIcon RecordingIcons::people() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    painter.drawEllipse(QPointF(6, 5.2), 2.3, 2.3);
    // Zero to 180 degrees draws just the upper half of the ellipse, as shoulders. The rectangle
    // spans y from 9 to 16, so the visible arc lies between 9 and 12.5.
    painter.drawArc(QRectF(1.5, 9, 9, 7), 0, 180 * 16);
    painter.drawEllipse(QPointF(11.3, 5.8), 1.8, 1.8);
    painter.drawArc(QRectF(9.5, 9.6, 5.5, 5), 0, 180 * 16);
  };
}

QdIcon RecordingIcons::person() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    // The shoulder rectangle below reaches y = 17, past the grid, but only its upper half is
    // drawn, which ends at 13.25.
    painter.drawEllipse(QPointF(8, 5.2), 2.6, 2.6);
    painter.drawArc(QRectF(3, 9.5, 10, 7.5), 0, 180 * 16);
  };
}

QdIcon RecordingIcons::chevronRight() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    QPainterPath path(QPointF(6, 3.5));
    path.lineTo(QPointF(10.5, 8));
    path.lineTo(QPointF(6, 12.5));
    painter.drawPath(path);
  };
}

QdIcon RecordingIcons::chevronLeft() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    QPainterPath path(QPointF(10, 3.5));
    path.lineTo(QPointF(5.5, 8));
    path.lineTo(QPointF(10, 12.5));
    painter.drawPath(path);
  };
}

QdIcon RecordingIcons::document() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    QPainterPath page(QPointF(4, 2));
    page.lineTo(QPointF(9.5, 2));
    page.lineTo(QPointF(12.5, 5));
    page.lineTo(QPointF(12.5, 14));
    page.lineTo(QPointF(4, 14));
    page.closeSubpath();
    painter.drawPath(page);
    painter.drawLine(QPointF(6, 8), QPointF(10.5, 8));
    painter.drawLine(QPointF(6, 11), QPointF(10.5, 11));
  };
}

QdIcon RecordingIcons::trash() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    Grid g(painter, box, color);
    painter.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
    painter.drawLine(QPointF(6.5, 4), QPointF(6.8, 2.2));
    painter.drawLine(QPointF(6.8, 2.2), QPointF(9.2, 2.2));
    painter.drawLine(QPointF(9.2, 2.2), QPointF(9.5, 4));
    // The path is left open, since the lid line at y = 4 already closes the top.
    QPainterPath bin(QPointF(4, 4));
    bin.lineTo(QPointF(4.8, 14));
    bin.lineTo(QPointF(11.2, 14));
    bin.lineTo(QPointF(12, 4));
    painter.drawPath(bin);
  };
}

QdIcon RecordingIcons::info() { return design::QdIcons::infoCircle(); }

// Marks the widget as live and raises an alert, but only if it is visible. A hidden widget is not
// lost: LiveText and RecordingMessage call this again from their show events.
void announceLive(QWidget* widget) {
  design::qdInstallAccessibility();
  widget->setProperty("qdLive", true);
  if (!widget->isVisible()) return;
  QAccessibleEvent alert(widget, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

// Only sets the live mark; the first announcement comes from showEvent, once the widget can be
// seen.
LiveText::LiveText(const QString& text, const design::QdTextStyle& style,
                   design::QdColorRole color, QWidget* parent)
    : QdText(text, style, color, parent) {
  setProperty("qdLive", true);
  setAccessibleName(text);
}

// An unchanged text returns early, so repeated refreshes do not make assistive technology read the
// same words again. The accessible name must be updated before the announcement.
void LiveText::setLiveText(const QString& text) {
  if (text == this->text()) return;
  setText(text);
  setAccessibleName(text);
  announceLive(this);
}

void LiveText::showEvent(QShowEvent* event) {
  QdText::showEvent(event);
  announceLive(this);
}

namespace {

// info leaves the switch and shares the final return, which also catches a value outside the
// enumeration.
design::QdNoticeKind noticeKind(RecordingMessage::Tone tone) {
  switch (tone) {
    case RecordingMessage::Tone::error:
      return design::QdNoticeKind::negative;
    case RecordingMessage::Tone::warning:
      return design::QdNoticeKind::warning;
    case RecordingMessage::Tone::info:
      break;
  }
  return design::QdNoticeKind::info;
}

QdIcon messageIcon(RecordingMessage::Tone tone) {
  switch (tone) {
    case RecordingMessage::Tone::error:
      return design::QdIcons::exclamationCircle();
    case RecordingMessage::Tone::warning:
      return RecordingIcons::restore();
    case RecordingMessage::Tone::info:
      break;
  }
  return design::QdIcons::infoCircle();
}

}  // namespace

RecordingMessage::RecordingMessage(const QString& text, Tone tone, QWidget* parent,
                                   const QString& detail)
    : QWidget(parent), tone_(tone) {
  // Icon, text and detail share the foreground of this pair; paintEvent derives the background
  // from the same tone, so the two stay matched.
  const design::QdTonePair colors = design::qdNoticeColors(noticeKind(tone));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(10);
  auto* icon = new design::QdIconView(messageIcon(tone), colors.foreground, QSize(16, 16),
                                      QRectF(0, 0, 16, 16), this);
  icon->setFixedSize(16, 16);
  row->addWidget(icon, 0, Qt::AlignTop);
  text_ = new design::QdText(text, design::QdScale::body(), colors.foreground, this);
  if (detail.isEmpty()) {
    row->addWidget(text_, 1);
  } else {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(text_);
    detail_ =
        new design::QdSelectableText(detail, design::QdScale::mono(), colors.foreground, this);
    // A long path wraps after its slashes rather than widen the box.
    detail_->setWordWrap(true);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
  }
  // Text and detail are joined by a space into one name, so a listener hears the path together
  // with the message.
  setAccessibleName(detail.isEmpty() ? text : text + QLatin1Char(' ') + detail);
  setProperty("qdLive", true);
  setProperty("tone", static_cast<int>(tone));
}

// The path becomes the message's detail, which makes it selectable and wrapped.
RecordingMessage* revealFailureMessage(const QString& text, const QString& path, QWidget* parent) {
  auto* message = new RecordingMessage(text, RecordingMessage::Tone::error, parent, path);
  message->setObjectName(QStringLiteral("recording-reveal-failure"));
  return message;
}

void RecordingMessage::paintEvent(QPaintEvent*) {
  const QdColors& colors = QdThemeAccess::qd(this);
  const design::QdTonePair pair = design::qdNoticeColors(noticeKind(tone_));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The pair holds a pointer to a colour member, which is resolved against the theme at each
  // paint.
  painter.setBrush(QdColors::c(colors.*pair.background));
  painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void RecordingMessage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  announceLive(this);
}

// Non-finite levels are replaced before clamping, because NaN fails every comparison and would
// pass through std::clamp. Infinity also becomes 0, while 1.7 becomes 1 and -0.2 becomes 0.
LevelBar::LevelBar(const QString& name, double level, QWidget* parent)
    : QWidget(parent), level_(std::clamp(std::isfinite(level) ? level : 0.0, 0.0, 1.0)) {
  setAccessibleName(name);
  describeLevel();
  setFixedHeight(4);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelBar::setLevel(double level) {
  const double clamped = std::clamp(std::isfinite(level) ? level : 0.0, 0.0, 1.0);
  // Compared after clamping, so a level going from 1.2 to 1.5 causes no repaint and no new
  // description.
  if (clamped == level_) return;
  level_ = clamped;
  describeLevel();
  update();
}

// Assistive technology hears the level as a whole percentage.
void LevelBar::describeLevel() {
  // Rounds down, so 0.756 reads as 75% and 0.999 as 99%; 100% is heard only at the full level.
  setAccessibleDescription(QString::number(static_cast<int>(std::floor(level_ * 100))) + "%");
}

void LevelBar::paintEvent(QPaintEvent*) {
  ++paints_;
  const QdColors& colors = QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QdColors::c(colors.fillStrong));
  painter.drawRoundedRect(QRectF(rect()), 2, 2);
  // At zero only the track is drawn, without an empty rounded fill on top.
  if (level_ <= 0) return;
  painter.setBrush(QdColors::c(colors.primary));
  painter.drawRoundedRect(QRectF(0, 0, width() * level_, height()), 2, 2);
}

// The one-pixel margins keep rows off the outline, and the one-pixel spacing leaves the gap in
// which paintEvent draws the separators.
RowsCard::RowsCard(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(1, 1, 1, 1);
  column_->setSpacing(1);
}

void RowsCard::paintEvent(QPaintEvent*) {
  const QdColors& colors = QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double hair = design::QdHairline::qdHairlineWidth(this);
  // A stroke is centred on its path, so the box is inset by half the line width. Otherwise the
  // outer half of the outline would be cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
  painter.setPen(QPen(QdColors::c(colors.line), hair));
  painter.setBrush(QdColors::c(colors.surface));
  painter.drawRoundedRect(box, 12, 12);
  // Separators between the visible rows.
  bool first = true;
  for (int i = 0; i < column_->count(); ++i) {
    QWidget* row = column_->itemAt(i)->widget();
    // Layout items without a widget and hidden rows are skipped, so no separator is drawn for them
    // and the first visible row never gets one above it.
    if (!row || row->isHidden()) continue;
    if (!first) {
      // Aims at the middle of the gap: a row whose top is at 41 gets its line at 40.5. The line
      // reuses the outline's pen.
      const double y = row->geometry().top() - 0.5;
      painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
    first = false;
  }
}

Divider::Divider(QWidget* parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(QdThemeAccess::qd(this).line));
}

// The tooltip doubles as the accessible name, as the button has no text of its own. Focus comes by
// Tab only, so a mouse click does not leave the focus highlight behind.
IconButton::IconButton(QdIcon icon, design::QdColorRole color, const QString& tooltip,
                       std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), color_(color), onPressed_(std::move(onPressed)) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(28, 28);
}

// Mouse and keyboard both go through here, so the enabled test and the empty-handler test need to
// stand only once.
void IconButton::click() {
  if (isEnabled() && onPressed_) onPressed_();
}

void IconButton::paintEvent(QPaintEvent*) {
  const QdColors& colors = QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Keyboard focus uses the same highlight as hovering; a disabled button shows neither.
  if ((hovered_ || hasFocus()) && isEnabled()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QdColors::c(colors.hover));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  QColor color = QdColors::c(colors.*color_);
  if (!isEnabled()) color = QdColors::c(colors.textFaint);
  // Centres the 16-pixel icon in the fixed 28-pixel button: (28 - 16) / 2 = 6 on each side.
  icon_(painter, QRectF(6, 6, 16, 16), color);
}

void IconButton::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release, and only inside the button, so dragging off before letting go cancels the
  // press.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void IconButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
    click();
    return;
  }
  // Other keys go to the base class, so they can still reach the parent widget.
  QWidget::keyPressEvent(event);
}

// paintEvent reads the hover flag, so a change of it must be followed by update() to become
// visible.
void IconButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void IconButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

}  // namespace quendrile::screens::recordings
