/*
 * Lays out a settings row of label, optional info button, drop-down and optional description,
 * placing the label beside the drop-down or above it. No layout manager positions the children:
 * column() picks the form and the drop-down's width, and arrange() computes the geometry from
 * that, either just to report a height or also to move the children. Setters that change the
 * selection, description or info button end in arrange(). The selected value belongs to the owner,
 * so a pick is only reported and the row changes when setValue() is called.
 */
#include "interface/screens/settings/choice_row.h"

#include <QAbstractItemView>
#include <QLayout>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_text_block.h"
#include "interface/screens/settings/info_dialog.h"
#include "interface/screens/settings/settings_icon_button.h"

namespace quendrile::screens::settings_rows {

using design::QdColors;
using design::QdScale;
using design::QdText;

ChoiceSelector::ChoiceSelector(QWidget* parent) : QComboBox(parent) {
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(1);
  // The horizontal hint is ignored so that a long option cannot force the row wider; the width
  // comes from Choice::arrange().
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  view()->setTextElideMode(Qt::ElideRight);
}

// Fits the longest option, but stays 16 pixels narrower than the window unless the drop-down
// itself is wider. With a drop-down of 200, text plus chrome of 560 and a window of 480, the
// result is min(560, max(200, 464)) = 464.
int ChoiceSelector::popupWidth() const {
  int widest = 0;
  const QFontMetrics metrics(view()->font());
  for (int i = 0; i < count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
  // The item's margins and check-mark column, the list's frame and a scroll bar.
  const int chrome = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) +
                     style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
                     2 * view()->frameWidth() + 24;
  int width = std::max(this->width(), widest + chrome);
  if (const QWidget* top = window(); top != nullptr && top != this) {
    width = std::min(width, std::max(this->width(), top->width() - 16));
  }
  return width;
}

// Measures the width at which the current text fits without eliding. The trial width of 400
// cancels out, since only the part outside the edit field is kept: a field of 370 leaves 30, so a
// text of 120 gives 120 + 30 + 2 = 152. The result thus does not depend on the present width,
// which Choice::column() derives from it.
int ChoiceSelector::naturalWidth() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.rect = QRect(0, 0, 400, std::max(height(), 24));
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  return fontMetrics().horizontalAdvance(currentText()) + (option.rect.width() - field.width()) + 2;
}

void ChoiceSelector::showPopup() {
  // Measured at each opening, because the options, the font or the window size may have changed
  // since the last one.
  view()->setMinimumWidth(popupWidth());
  QComboBox::showPopup();
}

void ChoiceSelector::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The frame is drawn first with the full option; only the label drawn afterwards uses the
  // shortened text, so the stored item text is untouched.
  option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

InfoDialog* Choice::infoDialog() const { return dialog_; }

int Choice::controlWidth(int rowWidth) {
  return std::clamp(rowWidth / 2, minControlWidth, maxControlWidth);
}

Choice::Choice(const QString& label, const QString& value, ChoiceOptions options,
               std::function<void(const QString&)> onChanged, const std::optional<QString>& info,
               ChoiceDescriptions descriptions, QWidget* parent)
    : QWidget(parent),
      labelValue_(label),
      value_(value),
      descriptions_(std::move(descriptions)),
      onChanged_(std::move(onChanged)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  label_ = new QdText(label, QdScale::body(), &QdColors::text, this);
  selector_ = new ChoiceSelector;
  frame_ = new design::QdSelectFrame(selector_, this);
  description_ = new QdText(QString(), QdScale::caption(), &QdColors::textMuted, this);
  selector_->setAccessibleName(label);
  // QComboBox emits activated for a user's pick, not for setCurrentIndex(), so restoring the
  // selection here cannot call this handler again.
  connect(selector_, &QComboBox::activated, this, [this](int index) {
    const QString picked = selector_->itemData(index).toString();
    // The row shows the value it is given: the owner moves it once the choice is stored.
    refreshSelection();
    if (onChanged_) onChanged_(picked);
  });
  // These two calls reach arrange(), which reads the label, frame and description, so they must
  // follow the creation of those widgets.
  setOptions(std::move(options));
  setInfo(info);
}

void Choice::setLabel(const QString& label) {
  labelValue_ = label;
  label_->setText(label);
  selector_->setAccessibleName(label);
  if (info_ != nullptr) info_->setAccessibleName(label);
  updateGeometry();
}

void Choice::setOptions(ChoiceOptions options) {
  // An open popup stays open while the same options are handed in again.
  if (options == options_ && selector_->count() == static_cast<int>(options_.size())) return;
  options_ = std::move(options);
  // Clearing and refilling move the current index; blocking keeps those passing states from
  // listeners of the drop-down.
  const QSignalBlocker blocker(selector_);
  selector_->clear();
  for (const auto& [value, label] : options_) selector_->addItem(label, value);
  refreshSelection();
}

void Choice::setValue(const QString& value) {
  value_ = value;
  refreshSelection();
  refreshDescription();
}

void Choice::setOnChanged(std::function<void(const QString&)> onChanged) {
  onChanged_ = std::move(onChanged);
}

void Choice::setInfo(const std::optional<QString>& info) {
  infoText_ = info;
  if (info && info_ == nullptr) {
    info_ = new SettingsIconButton(
        design::QdIcons::infoCircle(), *info, [this] { showInfo(); }, this);
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    info_->show();
  } else if (!info && info_ != nullptr) {
    delete info_;
    // column() and arrange() take a non-null info_ as the sign that room for the button is needed.
    info_ = nullptr;
  }
  if (info_ != nullptr) {
    info_->setToolTip(*info);
    info_->setAccessibleName(labelValue_);
    info_->setAccessibleDescription(*info);
  }
  updateGeometry();
  // updateGeometry() only notifies the parent layout. If the row keeps its size, no resize event
  // follows, so the children are placed here directly.
  arrange(width(), true);
}

void Choice::setDescriptions(ChoiceDescriptions descriptions) {
  descriptions_ = std::move(descriptions);
  refreshDescription();
}

// Selects the first option whose data equals value_. A value not among the options gives index -1,
// which leaves the drop-down without a selection while value_ is kept for a later setOptions().
void Choice::refreshSelection() {
  const QSignalBlocker blocker(selector_);
  int index = -1;
  for (int i = 0; i < selector_->count(); ++i) {
    if (selector_->itemData(i).toString() == value_) {
      index = i;
      break;
    }
  }
  selector_->setCurrentIndex(index);
  refreshDescription();
}

void Choice::refreshDescription() {
  const auto found = descriptions_.find(value_);
  const bool shown = found != descriptions_.end() && !found->second.isEmpty();
  // A missing and an empty description are treated alike. The text must be set before arrange(),
  // which reserves room according to whether it is empty.
  description_->setText(shown ? found->second : QString());
  description_->setVisible(shown);
  updateGeometry();
  arrange(width(), true);
}

void Choice::showInfo() {
  if (!infoText_) return;
  auto* dialog = new InfoDialog(labelValue_, *infoText_, window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  dialog->openOver(info_);
}

// Say w is 620, gap 20 and control 260, with w counted as wide. A wanted width of 250 gives 260;
// 290 is granted if the label and info button fit in the remaining 310; 310 exceeds the half of
// 300, so the drop-down moves below at the full 620.
Choice::Column Choice::column(int width) const {
  const int w = std::max(width, 0);
  if (!wideAt(w)) return {false, w};
  const int control = controlWidth(w);
  // The field's frame draws a margin around the drop-down.
  const QMargins frame = frame_->layout()->contentsMargins();
  const int wanted = selector_->naturalWidth() + frame.left() + frame.right();
  if (wanted <= control) return {true, control};
  // A longer chosen label widens the drop-down up to half the row, the label keeping the other
  // half; beyond that the drop-down moves under its label.
  if (wanted > (w - gap) / 2) return {false, w};
  const int infoRoom = info_ != nullptr ? labelGap + SettingsIconButton::side : 0;
  const int label = static_cast<int>(
      std::ceil(design::QdTextBlock::naturalWidth(label_->text(), label_->style())));
  if (wanted <= w - gap - infoRoom - label) return {true, wanted};
  return {false, w};
}

bool Choice::isWide() const { return column(width()).wide; }

// Measuring and placing share one calculation, so the height reported to the parent layout matches
// what resizeEvent() later applies. The description lies under the drop-down at the same width and
// adds to the height, but does not affect how the label is centred.
int Choice::arrange(int width, bool apply) const {
  const int w = std::max(width, 0);
  const auto [wide, control] = column(w);
  const int infoRoom = info_ != nullptr ? labelGap + SettingsIconButton::side : 0;
  const int labelRoom = std::max(0, (wide ? w - gap - control : w) - infoRoom);
  const int natural = static_cast<int>(
      std::ceil(design::QdTextBlock::naturalWidth(label_->text(), label_->style())));
  // The label gets no more than its natural width, so that the info button sits right after the
  // text and not at the far edge of the free room.
  const int labelWidth = std::min(natural, labelRoom);
  const int labelHeight = label_->heightForWidth(labelRoom);
  const int labelBlock = std::max(labelHeight, info_ != nullptr ? SettingsIconButton::side : 0);
  const int frameHeight =
      std::max(design::QdSelectFrame::minimumHeight, frame_->sizeHint().height());
  const bool described = !description_->text().isEmpty();
  const int descriptionHeight = described ? description_->heightForWidth(control) : 0;
  const int controlHeight = frameHeight + (described ? descriptionGap + descriptionHeight : 0);

  int labelTop = paddingY;
  int controlLeft = 0;
  int controlTop = 0;
  int height = 0;
  if (wide) {
    // The label is centred on the drop-down; a taller label centres the drop-down instead.
    labelTop = paddingY + std::max(0, (frameHeight - labelBlock) / 2);
    controlTop = paddingY + std::max(0, (labelBlock - frameHeight) / 2);
    controlLeft = w - control;
    height = std::max(labelTop + labelBlock, controlTop + controlHeight) + paddingY;
  } else {
    controlTop = paddingY + labelBlock + labelGap;
    height = controlTop + controlHeight + paddingY;
  }
  if (apply) {
    label_->setGeometry(0, labelTop + (labelBlock - labelHeight) / 2, labelWidth, labelHeight);
    if (info_ != nullptr) {
      info_->move(labelWidth + labelGap, labelTop + (labelBlock - SettingsIconButton::side) / 2);
    }
    frame_->setGeometry(controlLeft, controlTop, control, frameHeight);
    if (described) {
      description_->setGeometry(controlLeft, controlTop + frameHeight + descriptionGap, control,
                                descriptionHeight);
    }
  }
  return height;
}

QSize Choice::sizeHint() const { return {wideFrom, arrange(wideFrom, false)}; }

// The height is taken at the narrowest control width, where long texts need the most lines.
QSize Choice::minimumSizeHint() const { return {minControlWidth, arrange(minControlWidth, false)}; }

int Choice::heightForWidth(int width) const { return arrange(width, false); }

void Choice::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(width(), true);
}

}  // namespace quendrile::screens::settings_rows
