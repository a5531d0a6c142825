/*
 * Builds the input widgets with which the knowledge screen edits field values: chips, a drop-down,
 * a date button with its calendar dialog, and one widget that chooses among them by field kind.
 * User actions travel outward through callbacks, and new values come back in through setters.
 * Chips and the date input do not adopt a change themselves; they show it once the owner passes it
 * to the setter. Setting a value rebuilds or repaints the controls without running the callbacks,
 * so an owner may call a setter from inside one.
 */
#include "interface/screens/knowledge/knowledge_inputs.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/screens/knowledge/knowledge_icons.h"
#include "interface/screens/knowledge/knowledge_mutation_dialog.h"
#include "interface/screens/knowledge/knowledge_values.h"
#include "interface/screens/settings/choice_row.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/settings_icons.h"

namespace quendrile::screens::knowledge {

using channel::Value;
using design::QdColors;
using design::QdScale;
using design::QdThemeAccess;

namespace {

constexpr int kChipGap = 6;
constexpr int kCheckSide = 12;

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// Gives nothing for a value that is not text, so an empty or list value later matches the choice
// that has no id.
std::optional<std::string> textOf(const Value& value) {
  if (value.isText()) return value.asText();
  return std::nullopt;
}

// Keeps the order and skips list items that are not text; a value that is not a list counts as no
// selection.
std::vector<std::string> idsOf(const Value& value) {
  std::vector<std::string> ids;
  if (!value.isList()) return ids;
  for (const Value& item : value.asList()) {
    if (item.isText()) ids.push_back(item.asText());
  }
  return ids;
}

// The drop-down of KnowledgeSelect: the shown label cut to one line, and the placeholder in
// the muted colour while no item is current.
class Selector : public settings_rows::ChoiceSelector {
 public:
  using ChoiceSelector::ChoiceSelector;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base painting serves whenever an item is current or there is no placeholder to show.
    if (currentIndex() >= 0 || placeholderText().isEmpty()) {
      ChoiceSelector::paintEvent(event);
      return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The edit field leaves out the arrow, so eliding to its width keeps a long placeholder from
    // running under it.
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QColor muted = QdColors::c(QdThemeAccess::qd(this).textMuted);
    // Only the label drawn below sees these colours, since the frame and arrow have already been
    // painted from the unchanged option.
    option.palette.setBrush(QPalette::ButtonText, muted);
    option.palette.setBrush(QPalette::Text, muted);
    option.currentText = fontMetrics().elidedText(placeholderText(), Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  }
};

// The filled field around a plain text editor, drawn as the kit draws a line edit.
class FilledText : public QWidget {
 public:
  FilledText(QPlainTextEdit* edit, QWidget* parent) : QWidget(parent), edit_(edit) {
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(design::QdFieldMetrics::paddingX - 4, 3,
                              design::QdFieldMetrics::paddingX - 4, 3);
    edit->setParent(this);
    edit->setFrameShape(QFrame::NoFrame);
    QPalette palette = edit->palette();
    // The editor's own background has to go, in the palette and on the viewport, or it would cover
    // the box that this widget paints behind it.
    palette.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(palette);
    edit->viewport()->setAutoFillBackground(false);
    // The focus belongs to the editor, while the border that shows it is painted here.
    edit->installEventFilter(this);
    frame->addWidget(edit);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Asks for a repaint on both focus changes and then lets the event go on to the editor.
    // Without this the border would keep its old state until something else caused a repaint.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QdColors& colors = QdThemeAccess::qd(this);
    const bool focused = edit_->hasFocus();
    const double border = focused ? design::QdFieldMetrics::focusedBorder : 0;
    design::qdPaintBox(painter, QRectF(rect()), design::QdFieldMetrics::radius,
                       QdColors::c(colors.fill), QdColors::c(colors.primary), border);
  }

 private:
  QPlainTextEdit* edit_;
};

// Returns a pointer into the map, valid as long as that entry lives, or null when the key is
// missing. The caller still has to check the type of what it finds.
const Value* optionMember(const Value::Map& option, const char* key) {
  const auto found = option.find(key);
  return found == option.end() ? nullptr : &found->second;
}

}  // namespace

// Sizes the editor to its content between two line counts and lets it scroll only beyond the upper
// one. With limits 1 and 4, two lines give two rows and no scroll bar, while six lines give four
// rows and a scroll bar when needed. Call it again after each text change, because the height is
// fixed and does not follow the text by itself.
void fitPlainTextHeight(QPlainTextEdit* edit, int minLines, int maxLines) {
  // Wrapped lines count: the plain layout measures its height in lines.
  const int lines = std::max(
      edit->document()->blockCount(),
      static_cast<int>(std::ceil(edit->document()->documentLayout()->documentSize().height())));
  const int shown = std::clamp(lines, minLines, maxLines);
  // With a line spacing of 17, a row takes 18 pixels. Three rows, a document margin of 4 and no
  // contents margins then give 54 + 8 + 4 = 66 pixels.
  const int lineHeight = edit->fontMetrics().lineSpacing() + 1;
  // Margins inside the frame, the document's own margin around the text, and the frame.
  const QMargins margins = edit->contentsMargins();
  const int margin = static_cast<int>(std::ceil(edit->document()->documentMargin()));
  edit->setFixedHeight(shown * lineHeight + 2 * margin + margins.top() + margins.bottom() + 4);
  edit->setVerticalScrollBarPolicy(lines > maxLines ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
}

// The returned widget becomes the editor's parent, so the caller's pointer to the editor is good
// only as long as that widget lives.
QWidget* knowledgeFilledText(QPlainTextEdit* edit, QWidget* parent) {
  return new FilledText(edit, parent);
}

// --- KnowledgeIconTextButton ---

KnowledgeIconTextButton::KnowledgeIconTextButton(design::QdIcon icon, const QString& label,
                                                 Look look, std::function<void()> onPressed,
                                                 QWidget* parent)
    : FocusRingButton(radius, parent), icon_(std::move(icon)), look_(look) {
  setText(label);
  setAccessibleName(label);
  // Reached by Tab but not focused by a click, so pressing the button with the mouse leaves the
  // keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
  // Makes Qt repaint when the pointer enters or leaves, which the hover fill in paintEvent depends
  // on.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFont(QdScale::body().font());
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setOnPressed(std::move(onPressed));
  // Connected once and looks up onPressed_ at each click, so setOnPressed can swap the action
  // without touching the connection.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onPressed_) onPressed_();
  });
}

// The width depends on the text, so the layout has to be told as well as the painting.
void KnowledgeIconTextButton::setLabel(const QString& label) {
  setText(label);
  setAccessibleName(label);
  updateGeometry();
  update();
}

// The action also decides the enabled state: passing an empty function greys the button out, and
// passing a real one brings it back.
void KnowledgeIconTextButton::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  setEnabled(static_cast<bool>(onPressed_));
}

QSize KnowledgeIconTextButton::sizeHint() const {
  // Two pixels more than the advance, so that rounding never cuts the label.
  const int label = fontMetrics().horizontalAdvance(text()) + 2;
  // Left inset, icon, gap, label and right inset. paintEvent lays out the same parts with its own
  // numbers and keeps 12 on the right, so change both together or the label will be elided at its
  // natural width.
  return {12 + iconSide + 8 + label + 14, height};
}

// Counts no label at all: in a narrow row the button may shrink down to its icon, with the text
// elided on the way.
QSize KnowledgeIconTextButton::minimumSizeHint() const { return {12 + iconSide + 14, height}; }

void KnowledgeIconTextButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = QdThemeAccess::qd(this);
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  const bool enabled = isEnabled();
  QColor fill = Qt::transparent;
  // A press takes precedence over hovering, and a disabled button reacts to neither.
  if (enabled && (isDown() || underMouse())) {
    fill = QdColors::c(isDown() ? colors.fillStrong : colors.hover);
  }
  const QColor border = look_ == Look::outlined ? QdColors::c(colors.outline) : Qt::transparent;
  design::qdPaintBox(painter, area, radius, fill, border, look_ == Look::outlined ? 1 : 0);
  const QColor ink = !enabled                  ? QdColors::c(colors.textMuted)
                     : look_ == Look::outlined ? QdColors::c(colors.text)
                                               : QdColors::c(colors.accentText);
  // An enabled outlined button has a quieter icon than its text; otherwise the two share one
  // colour.
  const QColor iconInk = look_ == Look::outlined && enabled ? QdColors::c(colors.textMuted) : ink;
  const double top = (height - iconSide) / 2.0;
  icon_(painter, QRectF(12, top, iconSide, iconSide), iconInk);
  const QRect labelBox(12 + iconSide + 8, 0, width() - (12 + iconSide + 8) - 12, height);
  painter.setPen(ink);
  painter.setFont(font());
  painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, labelBox.width()));
  paintFocusRing(painter, QRectF(rect()));
}

// --- KnowledgeChip ---

KnowledgeChip::KnowledgeChip(const QString& label, bool selected,
                             std::function<void(bool)> onToggled, QWidget* parent)
    : FocusRingButton(radius, parent), label_(label), selected_(selected) {
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFont(QdScale::bodySm().font());
  // The label is painted by hand and not set as the button's text, so assistive technology needs
  // it given here.
  setAccessibleName(label);
  // Checkable, so that assistive technology reads the chosen state.
  setCheckable(true);
  setChecked(selected);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Only a label too wide for the chip gets a tooltip, as that is when its end is cut off.
  if (fontMetrics().horizontalAdvance(label) > maxLabelWidth) {
    setToolTip(knowledgePlainTooltip(label));
  }
  // Reports the opposite of selected_ and leaves the field alone. The look changes when the owner
  // answers through setSelected.
  connect(this, &QAbstractButton::clicked, this, [this, onToggled = std::move(onToggled)] {
    if (onToggled) onToggled(!selected_);
  });
}

// The tick makes a selected chip wider, so a change of state needs a new layout besides a repaint.
// setChecked does not emit clicked, so onToggled is not called from here.
void KnowledgeChip::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  setChecked(selected);
  updateGeometry();
  update();
}

QSize KnowledgeChip::sizeHint() const {
  const int label = std::min(fontMetrics().horizontalAdvance(label_) + 2, maxLabelWidth);
  // Room for the tick and the gap after it. A label with an advance of 60 counts as 62, so the
  // chip is 12 + 62 + 12 = 86 wide unselected and 17 more, 103, when selected. paintEvent moves
  // the label by the same 17.
  const int check = selected_ ? kCheckSide + 5 : 0;
  return {12 + check + label + 12, height};
}

void KnowledgeChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = QdThemeAccess::qd(this);
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor fill = selected_ ? QdColors::c(colors.accentSoft) : QColor(Qt::transparent);
  // Hover and press show only on an unselected chip; a selected one keeps its soft accent fill.
  if (!selected_ && (isDown() || underMouse())) fill = QdColors::c(colors.hover);
  const QColor border = QdColors::c(selected_ ? colors.accent : colors.outline);
  design::qdPaintBox(painter, area, radius, fill, border, 1);
  const QColor ink = QdColors::c(selected_ ? colors.accentText : colors.textSecondary);
  int x = 12;
  if (selected_) {
    design::QdIcons::check()(painter,
                             QRectF(x, (height - kCheckSide) / 2.0, kCheckSide, kCheckSide), ink);
    x += kCheckSide + 5;
  }
  painter.setPen(ink);
  painter.setFont(font());
  const QRect labelBox(x, 0, width() - x - 12, height);
  painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(label_, Qt::ElideRight, labelBox.width()));
  paintFocusRing(painter, QRectF(rect()));
}

// --- KnowledgeChips ---

KnowledgeChips::KnowledgeChips(std::vector<Item> items, std::vector<std::string> selected,
                               std::function<void(std::vector<std::string>)> onChanged,
                               QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      selected_(std::move(selected)),
      onChanged_(std::move(onChanged)) {
  flow_ = new design::QdWrapLayout(kChipGap, kChipGap, Qt::AlignLeft, this);
  flow_->setContentsMargins(0, 0, 0, 0);
  render();
}

void KnowledgeChips::setSelected(std::vector<std::string> selected) {
  selected_ = std::move(selected);
  render();
}

void KnowledgeChips::setItems(std::vector<Item> items) {
  items_ = std::move(items);
  render();
}

// Looks only among the chips on display, so the id of a hidden archived item gives null. A later
// render may replace the chip, so do not hold on to the pointer.
KnowledgeChip* KnowledgeChips::chip(const std::string& id) const {
  for (std::size_t at = 0; at < shownIds_.size(); ++at) {
    if (shownIds_[at] == id) return chips_[at];
  }
  return nullptr;
}

// Brings the chips in line with items_ and selected_. It first works out which ids should be
// visible, then either updates the existing chips or replaces the whole row. shownIds_ and chips_
// run in parallel, one id for each chip at the same index, and chip() relies on that.
void KnowledgeChips::render() {
  auto chosen = [this](const std::string& id) {
    return std::find(selected_.begin(), selected_.end(), id) != selected_.end();
  };
  std::vector<std::string> ids;
  std::vector<const Item*> shown;
  for (const Item& item : items_) {
    // An archived item stays visible only while it is chosen, so it can still be taken off. Once
    // deselected it drops out, the id list differs and the row is rebuilt.
    if (item.archived && !chosen(item.id)) continue;
    ids.push_back(item.id);
    // Points into items_, which must stay unchanged until the new chips below are built.
    shown.push_back(&item);
  }
  if (ids == shownIds_) {
    // The same chips: only their state moves, and the keyboard focus stays where it is.
    for (std::size_t at = 0; at < chips_.size(); ++at) chips_[at]->setSelected(chosen(ids[at]));
    return;
  }
  // Chips go later: the chip whose press started this may still be emitting its signal.
  for (KnowledgeChip* old : chips_) {
    flow_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  chips_.clear();
  shownIds_ = std::move(ids);
  for (const Item* item : shown) {
    auto* chip = new KnowledgeChip(
        item->label, chosen(item->id), [this, id = item->id](bool on) { toggle(id, on); }, this);
    flow_->addWidget(chip);
    chips_.push_back(chip);
  }
  updateGeometry();
}

// Works on a copy and reports the full new selection, not the single change. From {a, b},
// switching b off reports {a} and switching c on reports {a, b, c}; selected_ itself waits for
// setSelected.
void KnowledgeChips::toggle(const std::string& id, bool selected) {
  std::vector<std::string> next = selected_;
  if (selected) {
    next.push_back(id);
  } else {
    next.erase(std::remove(next.begin(), next.end(), id), next.end());
  }
  if (onChanged_) onChanged_(std::move(next));
}

KnowledgeEntityChips::KnowledgeEntityChips(const std::vector<ui::state::KnowledgeEntity>& entities,
                                           std::vector<std::string> selected,
                                           std::function<void(std::vector<std::string>)> onChanged,
                                           QWidget* parent)
    : KnowledgeChips(itemsOf(entities), std::move(selected), std::move(onChanged), parent) {}

// Runs while the base class is still being constructed, so it works from its argument alone.
// Archived entities are passed on with their flag, because render decides whether they show.
std::vector<KnowledgeChips::Item> KnowledgeEntityChips::itemsOf(
    const std::vector<ui::state::KnowledgeEntity>& entities) {
  std::vector<Item> items;
  for (const ui::state::KnowledgeEntity& entity : entities) {
    items.push_back({entity.id, fromStd(entity.name), entity.archived});
  }
  return items;
}

// --- KnowledgeSelect ---

KnowledgeSelect::KnowledgeSelect(Choices choices, std::optional<std::string> current,
                                 std::function<void(std::optional<std::string>)> onChosen,
                                 const QString& placeholder, QWidget* parent)
    : QWidget(parent), onChosen_(std::move(onChosen)) {
  selector_ = new Selector;
  selector_->setPlaceholderText(placeholder);
  if (!placeholder.isEmpty()) selector_->setAccessibleName(placeholder);
  frame_ = new design::QdSelectFrame(selector_, this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(frame_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Fills the list before the connection below is made.
  setChoices(std::move(choices), std::move(current));
  // activated comes from a user's choice and not from setCurrentIndex, so filling the list or
  // setting the current item reports nothing. The value is copied into the callback's argument,
  // which lets the callback replace the choices.
  connect(selector_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(choices_.size())) return;
    if (onChosen_) onChosen_(choices_[static_cast<std::size_t>(index)].first);
  });
}

// Replaces the list and marks the choice equal to current. An empty current matches a choice that
// has no value, if there is one; when nothing matches, the index stays -1 and the placeholder
// appears. Combo box rows and choices_ share their indexes, so neither may be reordered alone.
void KnowledgeSelect::setChoices(Choices choices, std::optional<std::string> current) {
  choices_ = std::move(choices);
  // Clearing and refilling moves the current index several times; listeners should not see those
  // steps.
  const QSignalBlocker quiet(selector_);
  selector_->clear();
  int shown = -1;
  for (std::size_t at = 0; at < choices_.size(); ++at) {
    selector_->addItem(choices_[at].second);
    if (choices_[at].first == current) shown = static_cast<int>(at);
  }
  selector_->setCurrentIndex(shown);
}

// Selects a value from code as if the user had picked it, so onChosen_ runs as well. Returns false
// and changes nothing when the value is not among the choices. Use setChoices to show a value
// without reporting it.
bool KnowledgeSelect::choose(const std::optional<std::string>& value) {
  for (std::size_t at = 0; at < choices_.size(); ++at) {
    if (choices_[at].first != value) continue;
    selector_->setCurrentIndex(static_cast<int>(at));
    Q_EMIT selector_->activated(static_cast<int>(at));
    return true;
  }
  return false;
}

bool KnowledgeSelect::hasCurrent() const { return selector_->currentIndex() >= 0; }

// Gives nothing both when no item is current and when the current choice carries no value;
// hasCurrent tells these two cases apart.
std::optional<std::string> KnowledgeSelect::current() const {
  const int index = selector_->currentIndex();
  if (index < 0 || index >= static_cast<int>(choices_.size())) return std::nullopt;
  return choices_[static_cast<std::size_t>(index)].first;
}

// --- KnowledgeDatePicker ---

namespace {

QIcon iconOf(const design::QdIcon& icon, const QColor& color) {
  QPixmap pixmap(QSize(32, 32));
  // At a ratio of 2 the 32-pixel pixmap counts as 16 by 16 units, so the 12-unit box below sits
  // centred with a margin of 2 and stays sharp on dense screens.
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  icon(painter, QRectF(2, 2, 12, 12), color);
  return QIcon(pixmap);
}

// The toolkit's calendar in the kit's colours: plain weekends, muted day names, the accent
// for the chosen day, the kit's chevrons and no menu arrow over the month.
void dressCalendar(QCalendarWidget* calendar, const QdColors& colors) {
  // Qt gives weekends a format of their own; copying Monday's makes them look like working days.
  const QTextCharFormat weekday = calendar->weekdayTextFormat(Qt::Monday);
  for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) calendar->setWeekdayTextFormat(day, weekday);
  QTextCharFormat header;
  header.setForeground(QdColors::c(colors.textMuted));
  header.setBackground(QdColors::c(colors.surface));
  header.setFont(QdScale::label().font());
  calendar->setHeaderTextFormat(header);
  // Written with the alpha channel first, a form Qt style sheets accept, so translucent theme
  // colours keep their transparency.
  auto name = [](QRgb token) { return QdColors::c(token).name(QColor::HexArgb); };
  calendar->setStyleSheet(
      QStringLiteral("QWidget#qt_calendar_navigationbar { background-color: %1; }"
                     "QToolButton { color: %2; background: transparent; border: none;"
                     " font-weight: 600; padding: 3px 8px; border-radius: 6px; }"
                     "QToolButton:hover { background-color: %3; }"
                     "QToolButton::menu-indicator { image: none; width: 0px; }"
                     "QAbstractItemView { background-color: %1; outline: 0;"
                     " selection-background-color: %4; selection-color: %5; }")
          .arg(name(colors.surface), name(colors.text), name(colors.hover), name(colors.accent),
               name(colors.surface)));
  // The arrows are found by the object names Qt gives them inside the calendar. If a name is not
  // found, that arrow just keeps the toolkit's icon.
  if (auto* back = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"))) {
    back->setIcon(iconOf(SettingsIcons::chevronLeft(), QdColors::c(colors.textMuted)));
  }
  if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))) {
    next->setIcon(iconOf(SettingsIcons::chevronRight(), QdColors::c(colors.textMuted)));
  }
}

}  // namespace

KnowledgeDatePicker::KnowledgeDatePicker(const QDate& initial, const QString& cancel,
                                         QWidget* parent)
    : QDialog(parent) {
  setModal(true);
  setObjectName(QStringLiteral("knowledge-date-picker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 12);
  column->setSpacing(12);
  calendar_ = new QCalendarWidget(this);
  // The range is set before the selection, so the initial day is held to these limits and not to
  // the calendar's default ones.
  calendar_->setDateRange(firstPickableDay(), lastPickableDay());
  calendar_->setSelectedDate(initial);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar_->setGridVisible(false);
  dressCalendar(calendar_, QdThemeAccess::qd(parent ? parent : this));
  column->addWidget(calendar_);
  cancel_ = new design::QdButton(
      cancel, [this] { reject(); }, design::QdButtonKind::secondary, this);
  column->addWidget(cancel_, 0, Qt::AlignRight);
  // A single click settles the choice, so the dialog has no confirm button. activated adds the
  // Return key for days reached with the arrow keys.
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) { pick(day); });
  connect(calendar_, &QCalendarWidget::activated, this, [this](QDate day) { pick(day); });
}

// Stores the day before closing, because the finished handler in openPicker reads it. Cancelling
// goes through reject and leaves picked_ unset, which is how that handler knows there is nothing
// to report.
void KnowledgeDatePicker::pick(const QDate& day) {
  if (!day.isValid() || day < firstPickableDay() || day > lastPickableDay()) return;
  picked_ = day;
  accept();
}

void KnowledgeDatePicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(QdThemeAccess::qd(this).surface));
}

// --- KnowledgeDateInput ---

KnowledgeDateInput::KnowledgeDateInput(Texts texts, std::optional<QString> dayText,
                                       std::optional<std::int64_t> instantMs,
                                       std::function<void(std::optional<std::int64_t>)> onChanged,
                                       QWidget* parent)
    : QWidget(parent),
      texts_(std::move(texts)),
      dayText_(std::move(dayText)),
      instantMs_(instantMs),
      onChanged_(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  button_ = new KnowledgeIconTextButton(
      KnowledgeIcons::calendar(), texts_.label, KnowledgeIconTextButton::Look::outlined,
      [this] { openPicker(); }, this);
  clear_ = new SettingsIconButton(
      KnowledgeIcons::cross(), texts_.clearTooltip,
      [this] {
        // Only asks for the value to be cleared; the label and this button change when setValue
        // brings the empty value back.
        if (onChanged_) onChanged_(std::nullopt);
      },
      this);
  row->addWidget(button_);
  row->addWidget(clear_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  render();
}

// Both parts should describe the same day: the text is what the button shows, while the instant
// decides whether a date counts as set. A text without an instant is not shown.
void KnowledgeDateInput::setValue(std::optional<QString> dayText,
                                  std::optional<std::int64_t> instantMs) {
  dayText_ = std::move(dayText);
  instantMs_ = instantMs;
  render();
}

void KnowledgeDateInput::render() {
  if (!instantMs_) {
    button_->setLabel(texts_.label);
  } else {
    // The given day text is preferred over formatting the instant, so the date reads as it was
    // supplied.
    button_->setLabel(texts_.label + QStringLiteral(": ") +
                      (dayText_ ? *dayText_ : knowledgeDate(*instantMs_)));
  }
  clear_->setVisible(instantMs_.has_value());
}

// Picks the day on which the calendar opens: the day text if it parses, then the instant, then
// today. The instant is read in local time, so 0 opens on 1 January 1970 where clocks are two
// hours ahead of UTC, but on 31 December 1969 where they are five behind.
QDate KnowledgeDateInput::initialDay() const {
  if (dayText_) {
    if (const std::optional<QDate> day = knowledgeDay(*dayText_)) return *day;
  }
  if (instantMs_) return QDateTime::fromMSecsSinceEpoch(*instantMs_, Qt::LocalTime).date();
  return QDate::currentDate();
}

void KnowledgeDateInput::openPicker() {
  // A second press while a picker exists must not open another dialog on top of it.
  if (picker_) return;
  picker_ = new KnowledgeDatePicker(initialDay(), texts_.cancel, this);
  picker_->setWindowTitle(texts_.label);
  const QPointer<KnowledgeDatePicker> picker = picker_;
  // finished follows both acceptance and cancelling, so the dialog is disposed of on either path.
  // The picked day is copied out first, and deletion is deferred because the dialog is still
  // emitting this signal. onChanged_ runs last, when nothing here needs the dialog any more.
  connect(picker_, &QDialog::finished, this, [this, picker] {
    if (!picker) return;
    const std::optional<QDate> day = picker->picked();
    picker->deleteLater();
    if (day && onChanged_) onChanged_(localMidnight(*day));
  });
  // Returns at once instead of waiting for the dialog, which is why the result arrives through the
  // handler above.
  picker_->open();
}

// --- KnowledgeValueInput ---

KnowledgeValueInput::KnowledgeValueInput(ui::state::KnowledgeField field, Value value,
                                         std::vector<ui::state::KnowledgeEntity> entities,
                                         const native::SettingsCopy& copy,
                                         std::function<void(Value)> onChanged, QWidget* parent)
    : QWidget(parent),
      field_(std::move(field)),
      value_(std::move(value)),
      entities_(std::move(entities)),
      copy_(copy),
      onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("knowledge-value-") + fromStd(field_.id));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const QString name = fromStd(field_.name);
  // Shared by the editors below, each of which holds a copy. It reads onChanged_ at the time of
  // the call and does not update value_.
  auto report = [this](Value next) {
    if (onChanged_) onChanged_(std::move(next));
  };
  const std::string& kind = field_.kind;
  // One editor is built per field kind, and setValue later finds its path by which of date_,
  // chips_ and select_ is set. A new kind whose editor has to follow the value therefore needs a
  // branch in both places.
  if (kind == "date") {
    date_ = new KnowledgeDateInput(
        {name, fromStd(copy_.text("knowledge_clear")), fromStd(copy_.text("knowledge_cancel"))},
        std::nullopt, std::nullopt,
        [report](std::optional<std::int64_t> instant) {
          // A date leaves as text and a cleared one as an empty value; setValue reads the text
          // back through knowledgeDay.
          report(instant ? Value(knowledgeDate(*instant).toStdString()) : Value());
        },
        this);
    column->addWidget(date_);
    // The input was created empty, so the parsing of the stored text stays in setValue alone.
    setValue(value_);
  } else if (kind == "multi_select") {
    std::vector<KnowledgeChips::Item> items;
    for (const Value::Map& option : field_.options) {
      const Value* id = optionMember(option, "id");
      const Value* label = optionMember(option, "label");
      const Value* archived = optionMember(option, "archived");
      // Without a text id an option could be neither stored nor matched, so it is left out. One
      // without a label stays, with an empty caption.
      if (!id || !id->isText()) continue;
      // Archived options are passed along here, unlike in choicesFor, because KnowledgeChips hides
      // them itself and can show one again if a later value selects it.
      items.push_back({id->asText(),
                       label && label->isText() ? fromStd(label->asText()) : QString(),
                       archived && archived->isBool() && archived->asBool()});
    }
    column->addWidget(new design::QdText(name, QdScale::label(), &QdColors::textMuted, this));
    chips_ = new KnowledgeChips(
        std::move(items), idsOf(value_),
        [report](std::vector<std::string> ids) {
          Value::List list(ids.begin(), ids.end());
          report(Value(std::move(list)));
        },
        this);
    column->addWidget(chips_);
  } else if (kind == "single_select" || kind == "person" || kind == "company") {
    select_ = new KnowledgeSelect(
        choicesFor(value_), textOf(value_),
        [report](std::optional<std::string> id) { report(id ? Value(*id) : Value()); }, name);
    column->addWidget(knowledgeLabelled(name, select_, this));
  } else if (kind == "number") {
    line_ = new QLineEdit(knowledgeValueText(value_), this);
    line_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    line_->setAccessibleName(name);
    // textEdited follows typing and not setText. The characters go out as text while the user
    // types, so an unfinished entry such as "1." is reported too.
    connect(line_, &QLineEdit::textEdited, this,
            [report](const QString& text) { report(Value(text.toStdString())); });
    column->addWidget(knowledgeLabelled(name, line_, this));
  } else if (kind == "text") {
    text_ = new QPlainTextEdit(knowledgeValueText(value_), this);
    // Tab moves on to the next field instead of putting a tab character into the text.
    text_->setTabChangesFocus(true);
    text_->setAccessibleName(name);
    fitPlainTextHeight(text_, 1, 4);
    // Connected after the initial text is in place, so opening the editor does not count as a
    // change. textChanged also follows changes made from code, so setting text here later would be
    // reported.
    connect(text_, &QPlainTextEdit::textChanged, this, [this, report] {
      fitPlainTextHeight(text_, 1, 4);
      report(Value(text_->toPlainText().toStdString()));
    });
    column->addWidget(knowledgeLabelled(name, knowledgeFilledText(text_), this));
  } else {
    // Kinds not named above are edited as one line of plain text.
    line_ = new QLineEdit(knowledgeValueText(value_), this);
    line_->setAccessibleName(name);
    connect(line_, &QLineEdit::textEdited, this,
            [report](const QString& text) { report(Value(text.toStdString())); });
    column->addWidget(knowledgeLabelled(name, line_, this));
  }
}

// Lists what the drop-down may offer for a given value, starting with the entry that stands for no
// value. An archived choice appears only while it is current: with A active and B archived, value
// B offers the empty entry, A and B, while value A offers just the empty entry and A. The list
// thus depends on the value and has to be rebuilt when it changes.
KnowledgeSelect::Choices KnowledgeValueInput::choicesFor(const Value& value) const {
  const std::optional<std::string> current = textOf(value);
  KnowledgeSelect::Choices choices{{std::nullopt, fromStd(copy_.text("knowledge_unidentified"))}};
  if (field_.kind == "single_select") {
    for (const Value::Map& option : field_.options) {
      const Value* id = optionMember(option, "id");
      const Value* label = optionMember(option, "label");
      const Value* archived = optionMember(option, "archived");
      if (!id || !id->isText()) continue;
      const bool isArchived = archived && archived->isBool() && archived->asBool();
      // When there is no current value this comparison is true for every id, so archived options
      // are all left out.
      if (isArchived && id->asText() != current) continue;
      choices.emplace_back(id->asText(),
                           label && label->isText() ? fromStd(label->asText()) : QString());
    }
    return choices;
  }
  for (const ui::state::KnowledgeEntity& entity : entities_) {
    // entities_ may mix kinds; a person field takes only persons and a company field only
    // companies.
    if (entity.kind != field_.kind) continue;
    if (entity.archived && entity.id != current) continue;
    choices.emplace_back(entity.id, fromStd(entity.name));
  }
  return choices;
}

// Takes a value from the owner and shows it without reporting it back. Dates, chips and drop-downs
// are refreshed; for the line and text editors only value_ changes, and their contents stay as
// typed.
void KnowledgeValueInput::setValue(Value value) {
  value_ = std::move(value);
  if (date_) {
    std::optional<QString> dayText;
    std::optional<std::int64_t> instant;
    if (value_.isText()) {
      const QString text = fromStd(value_.asText());
      // Text that does not parse as a day leaves both parts empty, so the button shows its bare
      // label and no clear button.
      if (const std::optional<QDate> day = knowledgeDay(text)) {
        dayText = text;
        instant = localMidnight(*day);
      }
    }
    date_->setValue(dayText, instant);
  } else if (chips_) {
    chips_->setSelected(idsOf(value_));
  } else if (select_) {
    // The choices are rebuilt with the selection, because an archived entry may have to appear or
    // go.
    select_->setChoices(choicesFor(value_), textOf(value_));
  }
}

}  // namespace quendrile::screens::knowledge
