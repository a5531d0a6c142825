/*
 * Draws one settings row: a label, a shortcut shown in a cap, a change button and, when allowed, a
 * button for turning the shortcut off. setTexts() and setValue() store their argument and go
 * through refresh(), which pushes the state into the child widgets and then lays the row out. No
 * Qt layout manages the children: arrange() computes their positions for three arrangements. The
 * size hints and heightForWidth() call it in measuring mode, so the heights they report match what
 * resizeEvent() applies.
 */
#include "interface/screens/settings/hotkey_field.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_text_block.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/shortcut_label.h"

namespace quendrile::screens {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;
using design::QdThemeAccess;

ShortcutCap::ShortcutCap(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ShortcutCap::setShortcut(const QString& text, bool boxed) {
  // refresh() calls this on every change of the field, so an unchanged text and box state return
  // before a needless relayout and repaint.
  if (text == text_ && boxed == boxed_) return;
  text_ = text;
  boxed_ = boxed;
  setAccessibleName(text);
  updateGeometry();
  update();
}

QSize ShortcutCap::sizeHint() const {
  const auto style = boxed_ ? QdScale::bodyStrong() : QdScale::body();
  // Rounded up, so a natural width of 41.2 gives 42 and the last glyph is not cut; the style must
  // be the one paintEvent() draws with.
  const int textWidth =
      static_cast<int>(std::ceil(design::QdTextBlock::naturalWidth(text_, style)));
  return {textWidth + (boxed_ ? 2 * paddingX : 0), height};
}

void ShortcutCap::paintEvent(QPaintEvent*) {
  const QdColors& qd = QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!boxed_) {
    painter.setFont(QdScale::body().font());
    painter.setPen(QdColors::c(qd.textMuted));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
    return;
  }
  // Insetting by half a pixel puts the 1-wide pen on pixel centres, so the outline stays sharp and
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(QdColors::c(qd.outline), 1));
  painter.setBrush(QdColors::c(qd.raised));
  painter.drawRoundedRect(box, radius, radius);
  painter.setFont(QdScale::bodyStrong().font());
  painter.setPen(QdColors::c(qd.text));
  painter.drawText(box, Qt::AlignCenter, text_);
}

// The one-line form is reachable only without an off button; with one, every width from besideFrom
// upwards gives beside.
HotkeyField::Arrangement HotkeyField::arrangementAt(int width, bool allowOff) {
  if (!allowOff && width >= oneLineFrom) return Arrangement::oneLine;
  if (width >= besideFrom) return Arrangement::beside;
  return Arrangement::stacked;
}

HotkeyField::HotkeyField(HotkeyFieldTexts texts, const QString& value, bool allowOff,
                         std::function<void()> onChange, std::function<void()> onOff,
                         QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), value_(value), allowOff_(allowOff) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  label_ = new QdText(texts_.label, QdScale::body(), &QdColors::text, this);
  cap_ = new ShortcutCap(this);
  change_ = new QdButton(texts_.change, std::move(onChange), QdButtonKind::secondary, this);
  if (allowOff_) {
    off_ = new QdButton(texts_.off, std::move(onOff), QdButtonKind::quiet, this);
  }
  refresh();
}

void HotkeyField::setTexts(HotkeyFieldTexts texts) {
  texts_ = std::move(texts);
  refresh();
}

void HotkeyField::setValue(const QString& value) {
  value_ = value;
  refresh();
}

void HotkeyField::setActions(std::function<void()> onChange, std::function<void()> onOff) {
  change_->setOnPressed(std::move(onChange));
  if (off_ != nullptr) off_->setOnPressed(std::move(onOff));
}

QString HotkeyField::shownShortcut() const {
  return isOff(value_) ? texts_.off : design::shortcutLabel(value_);
}

void HotkeyField::refresh() {
  label_->setText(texts_.label);
  cap_->setShortcut(shownShortcut(), !isOff(value_));
  change_->setLabel(texts_.change);
  if (off_ != nullptr) {
    off_->setLabel(texts_.off);
    off_->setVisible(!isOff(value_));
  }
  setAccessibleName(texts_.label + QStringLiteral(": ") + shownShortcut());
  updateGeometry();
  // Called directly because new texts or a hidden off button can move the children while the width
  // stays the same, and then no resize event comes.
  arrange(width(), true);
}

// Returns the height the row needs at this width and moves the children only when apply is true;
// both uses run through the same arithmetic.
int HotkeyField::arrange(int width, bool apply) const {
  const int w = std::max(width, 0);
  const Arrangement mode = arrangementAt(w, allowOff_);
  // Taken from the value instead of the button's visibility, which is false as long as the row
  // itself has not been shown.
  const bool offShown = off_ != nullptr && !isOff(value_);
  const QSize changeSize = change_->sizeHint();
  // A default QSize is -1 by -1, so without a shown off button the maximum below is the change
  // button's height.
  const QSize offSize = offShown ? off_->sizeHint() : QSize();
  const int buttonsWidth = changeSize.width() + (offShown ? gap + offSize.width() : 0);
  const int buttonsHeight = std::max(changeSize.height(), offSize.height());
  const QSize capSize = cap_->sizeHint();

  const auto placeButtons = [&](int left, int top) {
    change_->setGeometry(left, top + (buttonsHeight - changeSize.height()) / 2, changeSize.width(),
                         changeSize.height());
    if (offShown) {
      off_->setGeometry(left + changeSize.width() + gap,
                        top + (buttonsHeight - offSize.height()) / 2, offSize.width(),
                        offSize.height());
    }
  };

  if (mode == Arrangement::oneLine) {
    // The cap gets its natural width first and the label what remains. With w 600, buttons 100,
    // cap 80 and a gap of 10, the label gets 600 - 100 - 80 - 20 = 400.
    const int capWidth = std::min(capSize.width(), std::max(0, w - buttonsWidth - gap));
    const int labelRoom = std::max(0, w - buttonsWidth - capWidth - 2 * gap);
    const int labelHeight = label_->heightForWidth(labelRoom);
    const int line = std::max({labelHeight, capSize.height(), buttonsHeight});
    if (apply) {
      label_->setGeometry(0, paddingY + (line - labelHeight) / 2, labelRoom, labelHeight);
      const int buttonsLeft = w - buttonsWidth;
      cap_->setGeometry(buttonsLeft - gap - capWidth, paddingY + (line - capSize.height()) / 2,
                        capWidth, capSize.height());
      placeButtons(buttonsLeft, paddingY + (line - buttonsHeight) / 2);
    }
    return line + 2 * paddingY;
  }
  if (mode == Arrangement::beside) {
    const int columnWidth = std::max(0, w - buttonsWidth - gap);
    const int labelHeight = label_->heightForWidth(columnWidth);
    const int column = labelHeight + lineGap + capSize.height();
    // The shorter side is centred against the taller one: with a column of 50 and buttons of 30,
    // the column starts at paddingY and the buttons 10 lower.
    const int block = std::max(column, buttonsHeight);
    if (apply) {
      const int top = paddingY + (block - column) / 2;
      label_->setGeometry(0, top, columnWidth, labelHeight);
      cap_->setGeometry(0, top + labelHeight + lineGap, std::min(capSize.width(), columnWidth),
                        capSize.height());
      placeButtons(w - buttonsWidth, paddingY + (block - buttonsHeight) / 2);
    }
    return block + 2 * paddingY;
  }
  const int labelHeight = label_->heightForWidth(w);
  const int capTop = paddingY + labelHeight + lineGap;
  const int buttonsTop = capTop + capSize.height() + gap;
  if (apply) {
    label_->setGeometry(0, paddingY, w, labelHeight);
    cap_->setGeometry(0, capTop, std::min(capSize.width(), w), capSize.height());
    placeButtons(0, buttonsTop);
  }
  return buttonsTop + buttonsHeight + paddingY;
}

QSize HotkeyField::sizeHint() const {
  const int width = allowOff_ ? besideFrom : oneLineFrom;
  return {width, arrange(width, false)};
}

QSize HotkeyField::minimumSizeHint() const {
  // The height is measured just below besideFrom, where arrangementAt() no longer picks beside.
  return {change_->minimumSizeHint().width(), arrange(besideFrom - 1, false)};
}

int HotkeyField::heightForWidth(int width) const { return arrange(width, false); }

void HotkeyField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(width(), true);
}

}  // namespace quendrile::screens
