/*
 * Shows the instruction as a row of separate widgets, so that the words and the key chip can wrap
 * as units. Setting new parts throws the old widgets away and builds one for each part that is not
 * empty.
 */
#include "interface/screens/first_sentence/src/instruction_line.h"

#include <QLayoutItem>
#include <QPainter>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"

namespace quendrile::screens::first_sentence {

using design::QdColors;
using design::QdScale;
using design::QdText;
using design::QdThemeAccess;

namespace {

// The shortcut drawn as a raised key cap.
class KeyChip : public QWidget {
 public:
  KeyChip(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  // An advance of 61.2 gives 62 + 20 = 82 wide; a single narrow letter is widened to 28, which
  // makes a square key.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(QdScale::bodyStrong().font());
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 2 * kPadding;
    return {std::max(width, kHeight), kHeight};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QdColors& qd = QdThemeAccess::qd(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline sharp. At height 28 the bottom lies at
    // 26.5, so the two-pixel edge drawn there covers 25.5 to 27.5 and is not cut off.
    const QRectF cap = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    painter.setPen(QPen(QdColors::c(qd.outline), 1));
    painter.setBrush(QdColors::c(qd.raised));
    painter.drawRoundedRect(cap, 6, 6);
    // The key's lower edge.
    painter.setPen(QPen(QdColors::c(qd.outline), 2));
    painter.drawLine(QPointF(cap.left() + 5, cap.bottom()), QPointF(cap.right() - 5, cap.bottom()));
    painter.setPen(QdColors::c(qd.text));
    painter.setFont(QdScale::bodyStrong().font());
    painter.drawText(cap, Qt::AlignCenter, text_);
  }

 private:
  static constexpr int kHeight = 28;
  static constexpr int kPadding = 10;
  QString text_;
};

}  // namespace

InstructionLine::InstructionLine(QWidget* parent) : QWidget(parent) {
  new design::QdWrapLayout(8, 6, Qt::AlignHCenter, this);
  layout()->setContentsMargins(0, 0, 0, 0);
}

void InstructionLine::setParts(const InstructionParts& parts) {
  // The screen calls this on every edit of its field, so unchanged parts must not rebuild the row.
  // An empty layout is always let through.
  if (parts == parts_ && layout()->count() > 0) return;
  parts_ = parts;
  // takeAt hands over the item but does not delete its widget, so both are deleted here.
  while (QLayoutItem* item = layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto words = [this](const QString& text) {
    auto* label = new QdText(text, QdScale::body(), &QdColors::textSecondary, this);
    label->setOverflow(QdText::Overflow::elide);
    layout()->addWidget(label);
  };
  if (!parts_.prefix.isEmpty()) words(parts_.prefix);
  if (!parts_.chip.isEmpty()) layout()->addWidget(new KeyChip(parts_.chip, this));
  if (!parts_.suffix.isEmpty()) words(parts_.suffix);
  updateGeometry();
}

}  // namespace quendrile::screens::first_sentence
