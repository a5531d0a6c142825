/*
 * Shows a flat list of settings rows as a tab bar, a scrolling column of top rows and one page per
 * category. setRows plans the rows, refreshes the row widgets already built and rebuilds the parts
 * whose digest changed; select and showCurrent build a page when it is first needed. Row widgets
 * are cached by key and move from the old page content into the new, so replaced content is
 * deleted only after the rebuild. applyMode and refreshTabs remake the outer layout and the bar
 * when the width crosses the limit between the two forms.
 */
#include "interface/screens/settings/settings_list.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <algorithm>
#include <cmath>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_section_group.h"
#include "interface/design/qd_text_block.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/screens/settings/hint_row.h"
#include "interface/screens/settings/settings_accessibility.h"

namespace quendrile::screens {

using design::QdColors;
using design::QdScale;
using design::QdThemeAccess;

namespace {

// The value is an index into pages_, pageBuilt_ and pageDigests_, so the enumerators have to stay
// within the size of those arrays.
std::size_t indexOf(SettingsCategory category) { return static_cast<std::size_t>(category); }

design::QdTextStyle tabStyle(bool shown) { return shown ? QdScale::bodyStrong() : QdScale::body(); }

// A scroll area without frame or background whose content is transparent.
void makePlain(QScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  area->setAutoFillBackground(false);
  // The selector limits the rule to scroll areas; a rule without one would reach every child
  // widget, the rows' controls included.
  area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

// The tab bar in its side-column form: a hairline along its right edge.
class TabColumn final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const double hairline = design::QdHairline::qdHairlineWidth(this);
    painter.fillRect(QRectF(width() - hairline, 0, hairline, height()),
                     QdColors::c(QdThemeAccess::qd(this).line));
  }
};

}  // namespace

CategoryTab::CategoryTab(SettingsCategory category, const QString& label, bool startAligned,
                         QWidget* parent)
    : FocusRingButton(radius, parent), category_(category), startAligned_(startAligned) {
  setSettingsAccessibleRole(this, QAccessible::RadioButton);
  setObjectName(QStringLiteral("settings-category-") + settingsCategoryName(category));
  setText(label);
  setAccessibleName(label);
  setCheckable(true);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // A start-aligned tab may grow to the width of the side column, while a centred one keeps the
  // width of its label so that the wrapping bar can place it.
  setSizePolicy(startAligned ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor CategoryTab::labelColor() const {
  const QdColors& colors = QdThemeAccess::qd(this);
  return QdColors::c(isChecked() ? colors.text : colors.textMuted);
}

int CategoryTab::labelWeight() const { return tabStyle(isChecked()).weight; }

QColor CategoryTab::backgroundColor() const {
  if (isChecked()) return QdColors::c(QdThemeAccess::qd(this).fill);
  return Qt::transparent;
}

QSize CategoryTab::sizeHint() const {
  // Measured semibold so that the tab keeps its width when it becomes the shown one.
  const QSizeF label = design::QdTextBlock::measure(text(), tabStyle(true));
  // A label 17.2 high gives 18 + 12 = 30, unless minimumHeight is larger. Rounding up keeps a
  // fractional text size from being cut off.
  const int height = std::max(minimumHeight, static_cast<int>(std::ceil(label.height())) + 12);
  return {static_cast<int>(std::ceil(label.width())) + 2 * paddingX, height};
}

void CategoryTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = QdThemeAccess::qd(this);
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor fill = backgroundColor();
  // Hover and press are added here and not in backgroundColor, which answers for the checked state
  // alone. The shown tab keeps its fill under the mouse.
  if (!isChecked() && (underMouse() || isDown())) fill = QdColors::c(colors.hover);
  if (fill.alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius);
  }
  const Qt::Alignment alignment =
      (startAligned_ ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
  // The area is already inset by 1, so paddingX - 1 puts the text exactly paddingX from the
  // widget's edge. That leaves the label the width sizeHint reserved for it.
  design::QdTextBlock::draw(painter, area.adjusted(paddingX - 1, 0, -(paddingX - 1), 0), text(),
                            tabStyle(isChecked()), labelColor(), alignment, false);
  paintFocusRing(painter, QRectF(rect()));
}

// The rows above the tabs' pages: a column that scrolls once it is taller than 160 pixels.
class SettingsList::TopRows final : public QScrollArea {
 public:
  explicit TopRows(QWidget* parent) : QScrollArea(parent) {
    makePlain(this);
    setMaximumHeight(topRowsMaxHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  // The vertical policy is Fixed, so this height is the one the layout gives. It is the content's
  // height at the present viewport width, as wrapped texts grow when the width shrinks, and it
  // stops at topRowsMaxHeight, from where the area scrolls. The width is at least 1 because the
  // viewport can still be empty before the first layout.
  QSize sizeHint() const override {
    const QWidget* content = widget();
    if (content == nullptr) return {0, 0};
    const int w = std::max(1, viewport()->width());
    const int h =
        content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
    return {content->sizeHint().width(), std::min(topRowsMaxHeight, h)};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    // A new width can change the wrapped height, so the layout has to ask sizeHint again.
    updateGeometry();
  }
};

SettingsList::SettingsList(SettingsCategoryLabels labels, QWidget* parent)
    : QWidget(parent), labels_(std::move(labels)) {
  setObjectName(QStringLiteral("settings-list"));
  // Takes all the room its page offers, also where the page aligns its body to the top left.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  column_ = new QWidget(this);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(rowGap);
  top_ = new TopRows(column_);
  top_->setObjectName(QStringLiteral("settings-top-rows"));
  // Stays hidden until rebuildTopRows finds rows to put in it.
  top_->hide();
  stack_ = new QStackedWidget(column_);
  for (SettingsCategory category : kSettingsCategories) {
    auto* page = new QScrollArea(stack_);
    makePlain(page);
    page->setObjectName(QStringLiteral("settings-category-page-") + settingsCategoryName(category));
    pages_[indexOf(category)] = page;
    stack_->addWidget(page);
  }
  column->addWidget(top_);
  column->addWidget(stack_, 1);
  // Has to run before refreshTabs, which inserts the bar into the root_ layout made here.
  applyMode();
  refreshTabs(true);
}

CategoryTab* SettingsList::tab(SettingsCategory category) const {
  const auto found = tabs_.find(category);
  return found == tabs_.end() ? nullptr : found->second;
}

QScrollArea* SettingsList::topRowsArea() const { return top_; }

QWidget* SettingsList::page(SettingsCategory category) const { return pages_[indexOf(category)]; }

QWidget* SettingsList::rowWidget(const QString& key) const {
  const auto found = widgets_.find(key);
  return found == widgets_.end() ? nullptr : found->second.data();
}

void SettingsList::setLabels(SettingsCategoryLabels labels) {
  labels_ = std::move(labels);
  // A tab gets its label when it is constructed, so new labels need a new bar even when the
  // categories are the same.
  refreshTabs(true);
}

void SettingsList::setRows(std::vector<SettingsListRow> rows) {
  rows_ = std::move(rows);
  plan_ = planSettingsList(rows_);

  std::set<QString> keys;
  for (const SettingsListRow& row : rows_) {
    const QString key = settingsRowKey(row);
    if (!key.isEmpty()) keys.insert(key);
  }
  // Widgets of rows that are gone are deleted first. The pages that held them then have another
  // digest and are rebuilt below.
  for (auto it = widgets_.begin(); it != widgets_.end();) {
    if (keys.count(it->first) == 0) {
      delete it->second.data();
      it = widgets_.erase(it);
    } else {
      ++it;
    }
  }
  for (const SettingsListRow& row : rows_) {
    QWidget* built = rowWidget(settingsRowKey(row));
    // A row whose page was never opened has no widget yet; widgetFor will build it from the
    // current rows_ later.
    if (built == nullptr) continue;
    if (const auto* control = std::get_if<ControlRow>(&row)) {
      if (control->refresh) control->refresh(built);
    } else if (const auto* hint = std::get_if<HintLine>(&row)) {
      if (auto* line = dynamic_cast<settings_rows::Hint*>(built)) line->setText(hint->text);
    }
  }

  // Old contents are collected here and deleted after all rebuilds. When a row moves from one
  // category to another, its widget is still a child of the first page's old content until the
  // second page takes it; deleting that content at once would destroy the widget too.
  std::vector<QWidget*> retired;
  rebuildTopRows(retired);
  for (SettingsCategory category : kSettingsCategories) {
    if (opened(category)) rebuildPage(category, retired);
  }
  for (QWidget* old : retired) delete old;
  refreshTabs(false);
  showCurrent();
}

void SettingsList::select(SettingsCategory category) {
  selected_ = category;
  // From now on setRows keeps this page up to date; pages that were never opened cost nothing.
  opened_.insert(category);
  std::vector<QWidget*> retired;
  rebuildPage(category, retired);
  for (QWidget* old : retired) delete old;
  refreshTabs(false);
  showCurrent();
}

QWidget* SettingsList::widgetFor(std::size_t row) {
  const QString key = settingsRowKey(rows_[row]);
  // Rows are known by key alone, so keys have to be unique: two rows with one key would share a
  // widget, and the later cell would take it from the earlier.
  if (QWidget* built = rowWidget(key)) return built;
  QWidget* made = nullptr;
  if (const auto* control = std::get_if<ControlRow>(&rows_[row])) {
    made = control->build ? control->build() : nullptr;
  } else if (const auto* hint = std::get_if<HintLine>(&rows_[row])) {
    made = new settings_rows::Hint(hint->text);
  }
  // A control without a builder, or one whose builder returns null, still gets an empty widget, so
  // that callers can put the result into a layout unchecked.
  if (made == nullptr) made = new QWidget;
  widgets_[key] = made;
  return made;
}

QWidget* SettingsList::cellWidget(const SettingsCell& cell) {
  QWidget* row = widgetFor(cell.row);
  if (cell.hints.empty()) return row;
  // The row with its hints under it, as one cell.
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Adding a kept row here takes it out of its former parent, which is what saves it when the old
  // content is deleted.
  column->addWidget(row);
  for (std::size_t hint : cell.hints) column->addWidget(widgetFor(hint));
  return holder;
}

// Describes the structure and not the texts or values: a row "a" with hint "h" followed by a row
// "b" gives "a+h", a line break, "b" and a line break. A changed value leaves the digest as it is,
// so the page stays, with its scroll position and focus, and setRows refreshes the row in place.
QString SettingsList::digestOf(const std::vector<SettingsCell>& cells) const {
  QString digest;
  for (const SettingsCell& cell : cells) {
    digest += settingsRowKey(rows_[cell.row]);
    for (std::size_t hint : cell.hints) digest += QLatin1Char('+') + settingsRowKey(rows_[hint]);
    digest += QLatin1Char('\n');
  }
  return digest;
}

QString SettingsList::digestOf(const std::vector<SettingsGroupPlan>& groups) const {
  QString digest;
  for (const SettingsGroupPlan& group : groups) {
    digest += QStringLiteral("# ") + group.caption + QLatin1Char('\n') + digestOf(group.cells);
  }
  return digest;
}

void SettingsList::rebuildPage(SettingsCategory category, std::vector<QWidget*>& retired) {
  const std::size_t index = indexOf(category);
  // Static so that the reference below can bind to an empty list that outlives the expression.
  static const std::vector<SettingsGroupPlan> none;
  const auto found = plan_.groups.find(category);
  const std::vector<SettingsGroupPlan>& groups = found == plan_.groups.end() ? none : found->second;
  const QString digest = digestOf(groups);
  // A category without groups has an empty digest, the same as a page that was never built;
  // pageBuilt_ tells the two apart.
  if (pageBuilt_[index] && digest == pageDigests_[index]) return;

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("settings-category-content-") +
                         settingsCategoryName(category));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 12, 0);
  column->setSpacing(0);
  for (const SettingsGroupPlan& group : groups) {
    std::vector<QWidget*> cells;
    cells.reserve(group.cells.size());
    for (const SettingsCell& cell : group.cells) cells.push_back(cellWidget(cell));
    design::QdSectionGroup::Options options;
    if (!group.caption.isEmpty()) options.title = group.caption;
    options.dividers = true;
    options.rowMinHeight = rowMinHeight;
    column->addWidget(new design::QdSectionGroup(options, cells));
  }
  column->addStretch(1);
  QScrollArea* page = pages_[index];
  // takeWidget hands the old content over to this class. Calling setWidget directly would delete
  // it at once, along with any row widget that another page is still to take.
  if (QWidget* old = page->takeWidget()) retired.push_back(old);
  page->setWidget(content);
  content->setAutoFillBackground(false);  // the scroll area turns it on; the canvas shows
  pageDigests_[index] = digest;
  pageBuilt_[index] = true;
}

void SettingsList::rebuildTopRows(std::vector<QWidget*>& retired) {
  const QString digest = digestOf(plan_.topRows);
  // The widget test plays the part of pageBuilt_: with no top rows the first digest is empty and
  // would equal the initial one.
  if (top_->widget() != nullptr && digest == topDigest_) return;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 12, 0);  // lines up with the groups beside the scroll bar
  column->setSpacing(8);
  for (const SettingsCell& cell : plan_.topRows) column->addWidget(cellWidget(cell));
  if (QWidget* old = top_->takeWidget()) retired.push_back(old);
  top_->setWidget(content);
  content->setAutoFillBackground(false);
  top_->setVisible(!plan_.topRows.empty());
  top_->updateGeometry();
  topDigest_ = digest;
}

void SettingsList::showCurrent() {
  const SettingsCategory current = shown();
  if (!opened(current)) {
    // What is shown is built, even when the selection points at a tab that is gone.
    opened_.insert(current);
    std::vector<QWidget*> retired;
    rebuildPage(current, retired);
    for (QWidget* old : retired) delete old;
  }
  stack_->setCurrentWidget(pages_[indexOf(current)]);
}

void SettingsList::refreshTabs(bool force) {
  const std::vector<SettingsCategory> present = plan_.tabs();
  // A plain refresh keeps the bar, and so the keyboard focus on a tab, as long as the same
  // categories are present in the same order.
  if (force || present != tabBarCategories_ || tabBar_ == nullptr) {
    delete tabBar_;
    tabs_.clear();
    tabBarCategories_ = present;
    if (wide_) {
      tabBar_ = new TabColumn(this);
      tabBar_->setFixedWidth(tabColumnWidth);
      auto* column = new QVBoxLayout(tabBar_);
      column->setContentsMargins(0, 0, 12, 0);
      column->setSpacing(2);
      for (SettingsCategory category : present) {
        auto* button = new CategoryTab(category, labels_.of(category), true, tabBar_);
        column->addWidget(button);
        tabs_[category] = button;
      }
      column->addStretch(1);
    } else {
      tabBar_ = new QWidget(this);
      auto* wrap = new design::QdWrapLayout(6, 6, Qt::AlignLeft, tabBar_);
      wrap->setContentsMargins(0, 0, 0, 0);
      for (SettingsCategory category : present) {
        auto* button = new CategoryTab(category, labels_.of(category), false, tabBar_);
        wrap->addWidget(button);
        tabs_[category] = button;
      }
    }
    tabBar_->setObjectName(QStringLiteral("settings-categories"));
    for (auto& [category, button] : tabs_) {
      QObject::connect(button, &QAbstractButton::clicked, this,
                       [this, c = category] { select(c); });
    }
    root_->insertWidget(0, tabBar_);
    tabBar_->setVisible(!present.empty());
  }
  const SettingsCategory current = shown();
  for (auto& [category, button] : tabs_) {
    // The tabs are checkable, so a click on the shown tab has already switched it off when select
    // runs; setting each state here switches it on again. setChecked does not emit clicked, so
    // this cannot lead back into select.
    button->setChecked(category == current);
    button->update();
  }
}

void SettingsList::applyMode() {
  // A widget can have one layout, so the old one has to go before the new one is made. Deleting a
  // layout leaves its widgets alive: column_ keeps its pages and moves into the new layout.
  delete root_;
  if (wide_) {
    root_ = new QHBoxLayout(this);
    root_->setSpacing(columnGap);
    column_->setMaximumWidth(contentMaxWidth);
    root_->addWidget(column_, 1);
    // Takes the width left over once the column has reached contentMaxWidth, so that the column
    // stays next to the tabs.
    root_->addStretch(0);
  } else {
    root_ = new QVBoxLayout(this);
    root_->setSpacing(rowGap);
    column_->setMaximumWidth(QWIDGETSIZE_MAX);
    root_->addWidget(column_, 1);
  }
  root_->setContentsMargins(0, 0, 0, 0);
  tabBar_ = nullptr;  // the old layout no longer holds it; refreshTabs makes a new one
}

void SettingsList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A width of exactly wideFrom counts as wide. The work below is done when the form changes, not
  // on each resize step.
  const bool wide = width() >= wideFrom;
  if (wide == wide_) return;
  wide_ = wide;
  // applyMode sets tabBar_ to null, so the old bar is remembered here; otherwise it would remain
  // as a visible child outside the layout.
  QWidget* oldBar = tabBar_;
  applyMode();
  delete oldBar;
  refreshTabs(true);
}

}  // namespace quendrile::screens
