/*
 * Supplies the small widgets the word pages share: one-line and multi-line fields, a chip that
 * serves as label or button, and the remove button of a row. The multi-line field takes its colors
 * from the theme through a style sheet and renews it when the palette or style changes. The chip
 * paints itself, with its size hints and its painting built on the same padding and icon
 * constants, which must stay in step.
 */
#include "interface/screens/words/src/word_parts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/words/words_text.h"

namespace quendrile::screens::words {

using design::QdColors;
using design::QdScale;
using design::QdThemeAccess;

namespace {

constexpr int kIconSide = 14;
constexpr int kIconGap = 4;
constexpr int kPaddingX = 10;

}  // namespace

QLineEdit* textField(const QString& hint, bool compact) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(hint);
  field->setFont(QdScale::body().font());
  field->setTextMargins(6, compact ? 1 : 3, 6, compact ? 1 : 3);
  return field;
}

namespace {

// A multi-line field drawn as the kit draws one-line fields: the control fill, rounded, with a
// primary border while focused.
class LinesField final : public QPlainTextEdit {
 protected:
  void showEvent(QShowEvent* event) override {
    restyle();
    QPlainTextEdit::showEvent(event);
  }
  void changeEvent(QEvent* event) override {
    // Setting a style sheet itself raises a style change, so restyling_ keeps restyle() from
    // calling itself without end.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
      if (!restyling_) restyle();
    }
    QPlainTextEdit::changeEvent(event);
  }

 private:
  void restyle() {
    restyling_ = true;
    const QdColors& colors = QdThemeAccess::qd(this);
    // Written as #AARRGGBB, so a translucent theme color keeps its alpha in the style sheet.
    const auto name = [](QRgb color) { return QdColors::c(color).name(QColor::HexArgb); };
    // The border is there without focus too, but transparent, so gaining focus changes its color
    // and does not shift the text.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1.5px solid "
                                 "transparent; border-radius: %3px; padding: 3px 6px; } "
                                 "QPlainTextEdit:focus { border-color: %4; }")
                      .arg(name(colors.fill), name(colors.text))
                      .arg(design::QdFieldMetrics::radius)
                      .arg(name(colors.primary)));
    restyling_ = false;
  }
  bool restyling_ = false;
};

}  // namespace

QPlainTextEdit* linesField(const QString& hint) {
  auto* field = new LinesField;
  field->setPlaceholderText(hint);
  field->setFont(QdScale::body().font());
  // Tab moves on to the next control instead of entering a tab character.
  field->setTabChangesFocus(true);
  const QFontMetrics metrics(field->font());
  // The height ranges from two to four lines plus frame and margins on both sides. With a line
  // spacing of 18 and 10 pixels of frame that is 46 to 82.
  const int frame =
      2 * field->frameWidth() + 2 * static_cast<int>(field->document()->documentMargin());
  field->setMinimumHeight(2 * metrics.lineSpacing() + frame);
  field->setMaximumHeight(4 * metrics.lineSpacing() + frame);
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return field;
}

Chip::Chip(const QString& text, const design::QdTextStyle& style, double radius, int minimumHeight,
           std::optional<design::QdIcon> icon, QWidget* parent)
    : QAbstractButton(parent),
      style_(style),
      radius_(radius),
      minimumHeight_(minimumHeight),
      icon_(std::move(icon)) {
  setText(text);
  setAccessibleName(text);
  // The icon decides the role: with one the chip can be clicked and focused, without one it is a
  // plain label that lets mouse events through to the row.
  if (icon_) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  } else {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

QSize Chip::sizeHint() const {
  const QFontMetricsF metrics(style_.font());
  const double iconWidth = icon_ ? kIconSide + kIconGap : 0;
  // A text 50.3 wide with an icon needs 50.3 + 18, rounded up to 69, plus 20 of padding: 89
  // pixels.
  return QSize(
      static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + iconWidth)) + 2 * kPaddingX,
      std::max(minimumHeight_, static_cast<int>(std::ceil(style_.lineBox())) + 8));
}

QSize Chip::minimumSizeHint() const {
  const QSize hint = sizeHint();
  // A chip without an icon may shrink to 32 pixels, where paintEvent() cuts its text; one with an
  // icon asks for its full width.
  return QSize(icon_ ? hint.width() : 2 * kPaddingX + 12, hint.height());
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = QdThemeAccess::qd(this);
  // A chip stretched taller than its hint keeps its shape and is centered: at height 40 with a
  // hint of 28 the box starts at 6.
  const int side = std::min(height(), sizeHint().height());
  const QRectF box(0, (height() - side) / 2.0, width(), side);
  painter.setPen(Qt::NoPen);
  painter.setBrush(
      QdColors::c(isDown() || (icon_ && underMouse()) ? colors.fillStrong : colors.fill));
  painter.drawRoundedRect(box, radius_, radius_);
  double x = kPaddingX;
  if (icon_) {
    (*icon_)(painter, QRectF(x, box.center().y() - kIconSide / 2.0, kIconSide, kIconSide),
             QdColors::c(colors.textMuted));
    x += kIconSide + kIconGap;
  }
  painter.setFont(style_.font());
  painter.setPen(QdColors::c(colors.text));
  const QRectF textBox(x, box.top(), width() - x - kPaddingX, box.height());
  // Elided to the space left after icon and padding, so the text ends before the rounded edge.
  const QString shown =
      QFontMetricsF(style_.font()).elidedText(text(), Qt::ElideRight, textBox.width());
  painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QdColors::c(colors.accent), 2));
    // Inset by one pixel because the pen is two wide and centered on the outline; without it half
    // the ring would be clipped.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius_, radius_);
  }
}

SettingsIconButton* removeButton(const QString& label, const QString& text,
                                 std::function<void()> onPressed) {
  // Label and entry text together tell the otherwise identical buttons of the rows apart, in the
  // tooltip and for screen readers.
  const QString tooltip = label + QLatin1Char(' ') + text;
  auto* button =
      new SettingsIconButton(design::QdIcons::minusCircle(), tooltip, std::move(onPressed));
  button->setToolTip(plainTooltip(tooltip));
  button->setAccessibleName(tooltip);
  return button;
}

}  // namespace quendrile::screens::words
