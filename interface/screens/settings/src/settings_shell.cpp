/*
 * Lays out a sidebar of panes beside a rounded card that shows one of them. A click on a row goes
 * through select, which updates the view and then tells the navigation controller; a change made
 * elsewhere arrives through followNavigation. Both end in refresh, which finds the pane by
 * selectedId_ and sets the rows and the stack. panes_, rows_, views_ and the pages of stack_ share
 * one order, and an index found in one is used in the others.
 */
#include "interface/screens/settings/settings_shell.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_text_block.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/quendrile_mark.h"
#include "interface/screens/settings/settings_accessibility.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/settings_icons.h"

namespace quendrile::screens {

using design::DesktopNavigationController;
using design::QdColors;
using design::QdScale;
using design::QdThemeAccess;

namespace {

// The pane with this id is pinned to the bottom of the sidebar; settingsPanes uses the same
// constant.
const QString kGeneral = QStringLiteral("general");

// A soft shadow under a rounded box: a few widening rings of falling opacity.
void paintShadow(QPainter& painter, const QRectF& box, double radius) {
  painter.save();
  painter.setPen(Qt::NoPen);
  // The rings overlap, so the shade is darkest next to the box, where all four lie on each other,
  // and fades to a single layer at the rim. Ring 4 reaches 4 pixels to each side, 3 up and 5 down:
  // the whole shadow sits one pixel low.
  for (int ring = 4; ring >= 1; --ring) {
    painter.setBrush(QColor(0, 0, 0, 5));
    painter.drawRoundedRect(box.adjusted(-ring, -ring + 1, ring, ring + 1), radius + ring,
                            radius + ring);
  }
  painter.restore();
}

// The product mark in the theme's text colour.
class ThemedMark final : public design::QuendrileMark {
 public:
  explicit ThemedMark(QWidget* parent) : QuendrileMark(18, Qt::black, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Read at each paint, so the mark follows a theme change; the black given to the constructor
    // is replaced before anything is drawn.
    setColor(QdColors::c(QdThemeAccess::qd(this).text));
    QuendrileMark::paintEvent(event);
  }
};

}  // namespace

SettingsSourceRow::SettingsSourceRow(const SettingsPane& pane, QWidget* parent)
    : FocusRingButton(radius, parent), paneId_(pane.id), icon_(pane.icon) {
  setSettingsAccessibleRole(this, QAccessible::Button);
  setCheckable(true);
  setText(pane.title);
  setAccessibleName(pane.title);
  setToolTip(QString());
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(rowHeight);
}

int SettingsSourceRow::titleWeight() const {
  return (isChecked() ? QdScale::bodyStrong() : QdScale::body()).weight;
}

QColor SettingsSourceRow::backgroundColor() const {
  const QdColors& colors = QdThemeAccess::qd(this);
  if (isChecked()) return QdColors::c(colors.surface);
  if (underMouse() || isDown()) return QdColors::c(colors.hover);
  return Qt::transparent;
}

QSize SettingsSourceRow::sizeHint() const {
  // Measured in the strong style, which is the one a checked row uses, so that the title still
  // fits once the row is selected.
  const double title = design::QdTextBlock::naturalWidth(text(), QdScale::bodyStrong());
  return {static_cast<int>(std::ceil(title)) + 2 * paddingX + iconSide + gap, rowHeight};
}

void SettingsSourceRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = QdThemeAccess::qd(this);
  // The insets leave room for the shadow: 3 at the sides, 2 above and 4 below are just what ring 3
  // of paintShadow needs. The outermost ring is cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(3, 2, -3, -4);
  if (isChecked()) {
    paintShadow(painter, box, radius);
    const double hairline = design::QdHairline::qdHairlineWidth(this);
    painter.setPen(QPen(QdColors::c(colors.line), hairline));
    painter.setBrush(backgroundColor());
    // Moved in by half the pen's width, so that the whole outline lies inside the box.
    painter.drawRoundedRect(box.adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2),
                            radius, radius);
  } else if (backgroundColor().alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    painter.drawRoundedRect(box, radius, radius);
  }
  const double iconTop = box.top() + (box.height() - iconSide) / 2;
  icon_(painter, QRectF(box.left() + paddingX, iconTop, iconSide, iconSide),
        QdColors::c(isChecked() ? colors.text : colors.textSecondary));
  const double left = box.left() + paddingX + iconSide + gap;
  // The title gets what remains between the icon and the right padding; paddingX is counted from
  // the box, not from the widget's edge.
  const QRectF titleBox(left, box.top(), box.right() - paddingX - left, box.height());
  design::QdTextBlock::draw(painter, titleBox, text(),
                            isChecked() ? QdScale::bodyStrong() : QdScale::body(),
                            QdColors::c(isChecked() ? colors.text : colors.textSecondary),
                            Qt::AlignLeft | Qt::AlignVCenter, false);
  paintFocusRing(painter, QRectF(rect()));
}

// The content card: rounded, shadowed and outlined; inside it the canvas colour is the
// surface colour of the theme around it.
class SettingsShell::Card final : public QWidget {
 public:
  static constexpr int shadowRoom = 5;

  explicit Card(QWidget* parent) : QWidget(parent) {
    // Margins of 5, 4, 5 and 6 hold the largest shadow ring, which reaches 4, 3, 4 and 5 pixels
    // out, and leave one more pixel on each side for the outline. The child layout and paintEvent
    // both work inside these margins.
    setContentsMargins(shadowRoom, shadowRoom - 1, shadowRoom, shadowRoom + 1);
  }

  void syncColors() {
    if (parentWidget() == nullptr) return;
    // Taken from the parent, because the card's own colours are already the altered ones and would
    // hide a theme change around it.
    const QdColors& outside = QdThemeAccess::qd(parentWidget());
    const QdColors inside = outside.with({.canvas = outside.surface});
    // paintEvent comes through here each time, so colours are set only when they differ; otherwise
    // every paint would change the theme of everything inside the card.
    if (QdThemeAccess::qd(this) != inside) QdThemeAccess::setColors(this, inside);
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
      syncColors();
    }
  }

  void paintEvent(QPaintEvent*) override {
    // Catches a change of the surrounding colours that reached the card without a style or palette
    // event.
    syncColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(contentsRect());
    paintShadow(painter, box, contentRadius);
    const double hairline = design::QdHairline::qdHairlineWidth(this);
    const QdColors& colors = QdThemeAccess::qd(this);
    painter.setPen(QPen(QdColors::c(colors.line), hairline));
    painter.setBrush(QdColors::c(colors.surface));
    painter.drawRoundedRect(box.adjusted(-hairline / 2, -hairline / 2, hairline / 2, hairline / 2),
                            contentRadius, contentRadius);
  }
};

SettingsShell::SettingsShell(std::vector<SettingsPane> panes,
                             DesktopNavigationController* controller,
                             const std::optional<QString>& initialPaneId,
                             std::function<void()> onBack, QWidget* parent)
    : QWidget(parent),
      panes_(std::move(panes)),
      initialPaneId_(initialPaneId),
      supplied_(controller) {
  setObjectName(QStringLiteral("settings-shell"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 8, 8);
  row->setSpacing(2);
  row->addWidget(buildSidebar(onBack));

  content_ = new Card(this);
  auto* inside = new QVBoxLayout(content_);
  inside->setContentsMargins(0, 0, 0, 0);
  scope_ = new design::DesktopNavigationScope(nullptr, content_);
  auto* scoped = new QVBoxLayout(scope_);
  scoped->setContentsMargins(1, 1, 1, 1);
  stack_ = new QStackedWidget(scope_);
  scoped->addWidget(stack_);
  inside->addWidget(scope_);
  row->addWidget(content_, 1);
  content_->syncColors();

  // Every pane is built now and kept, so that switching keeps each pane's state.
  for (const SettingsPane& pane : panes_) {
    // A pane without a builder still gets an empty view, because leaving it out would shift the
    // index of every pane after it. The stack becomes the parent of the view.
    QWidget* view = pane.builder ? pane.builder() : new QWidget;
    view->setObjectName(QStringLiteral("pane-") + pane.id);
    stack_->addWidget(view);
    views_.push_back(view);
  }

  // The pane is opened before follow connects to the controller, so the change is not handled
  // while the shell is still being set up; follow then reads the resulting pane id. A controller
  // passed in from outside is moved to the initial pane as well.
  if (initialPaneId_) navigation()->open(*initialPaneId_);
  follow(navigation());
}

// Reads panes_ and fills rows_, and has to run before the first refresh, which sets the checked
// state of these rows.
QWidget* SettingsShell::buildSidebar(const std::function<void()>& onBack) {
  sidebar_ = new QWidget(this);
  sidebar_->setObjectName(QStringLiteral("settings-sidebar"));
  sidebar_->setFixedWidth(sidebarWidth);
  auto* column = new QVBoxLayout(sidebar_);
  column->setContentsMargins(10, 8, 8, 6);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(10, 4, 2, 4);
  header->setSpacing(8);
  mark_ = new ThemedMark(sidebar_);
  auto* name = new design::QdText(QStringLiteral("Quendrile"), QdScale::bodyStrong(),
                                  &QdColors::text, sidebar_);
  name->setOverflow(design::QdText::Overflow::elide);
  header->addWidget(mark_, 0, Qt::AlignVCenter);
  header->addWidget(name, 1, Qt::AlignVCenter);
  if (onBack) {
    back_ = new SettingsIconButton(SettingsIcons::chevronLeft(),
                                   QKeySequence(Qt::Key_Back).toString(QKeySequence::NativeText),
                                   onBack, sidebar_);
    header->addWidget(back_, 0, Qt::AlignVCenter);
  }
  column->addLayout(header);
  column->addSpacing(12);

  list_ = new QScrollArea(sidebar_);
  list_->setObjectName(QStringLiteral("settings-sidebar-list"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->viewport()->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* listContent = new QWidget;
  auto* rows = new QVBoxLayout(listContent);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  SettingsSourceRow* general = nullptr;
  for (const SettingsPane& pane : panes_) {
    auto* sourceRow = new SettingsSourceRow(pane);
    sourceRow->setObjectName(QStringLiteral("settings-source-") + pane.id);
    connect(sourceRow, &QAbstractButton::clicked, this, [this, id = pane.id] { select(id); });
    // Also done for the general row, although it is placed elsewhere: the position in rows_ has to
    // match the one in panes_.
    rows_.push_back(sourceRow);
    if (pane.id == kGeneral) {
      general = sourceRow;
    } else {
      rows->addWidget(sourceRow);
    }
  }
  rows->addStretch(1);
  list_->setWidget(listContent);
  // Has to follow setWidget, which turns the background fill on.
  listContent->setAutoFillBackground(false);
  column->addWidget(list_, 1);
  // Placed below the scroll area, so the general row stays in view while the others scroll.
  if (general != nullptr) {
    general->setParent(sidebar_);
    column->addSpacing(6);
    column->addWidget(general);
  }
  return sidebar_;
}

// A supplied controller comes first; without one the shell makes its own on first use and keeps
// it. Its start is the initial pane, else the first pane, else "overview" when there are no panes.
DesktopNavigationController* SettingsShell::navigation() {
  if (supplied_) return supplied_;
  if (own_ == nullptr) {
    const QString start =
        initialPaneId_.value_or(panes_.empty() ? QStringLiteral("overview") : panes_.front().id);
    own_ = new DesktopNavigationController(start, this);
  }
  return own_;
}

void SettingsShell::setController(DesktopNavigationController* controller) {
  // Null is let through on purpose of the fallback: it clears supplied_, and follow then attaches
  // the shell's own controller, with the pane that one last had open.
  if (controller != nullptr && controller == supplied_.data()) return;
  supplied_ = controller;
  follow(navigation());
}

void SettingsShell::follow(DesktopNavigationController* controller) {
  // Dropped first, so that the previous controller can no longer move this shell.
  disconnect(listening_);
  listening_ = connect(controller, &DesktopNavigationController::changed, this,
                       [this] { followNavigation(); });
  scope_->setController(controller);
  selectedId_ = controller->paneId();
  refresh();
}

void SettingsShell::followNavigation() {
  selectedId_ = navigation()->paneId();
  refresh();
}

void SettingsShell::select(const QString& paneId) {
  // Set and shown before the controller is told, so the result does not depend on open reporting a
  // change. That matters for a click on the row already shown: the click has just unchecked it,
  // and refresh checks it again.
  selectedId_ = paneId;
  refresh();
  navigation()->open(paneId);
}

int SettingsShell::shownIndex() const {
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    if (panes_[i].id == selectedId_) return static_cast<int>(i);
  }
  // An id that no pane has, such as one from a controller shared with other views, shows the first
  // pane.
  return 0;
}

void SettingsShell::refresh() {
  // With no panes, index 0 would point at nothing.
  if (panes_.empty()) return;
  const int shown = shownIndex();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i]->setChecked(static_cast<int>(i) == shown);
    rows_[i]->update();
  }
  stack_->setCurrentIndex(shown);
}

QWidget* SettingsShell::content() const { return content_; }

SettingsSourceRow* SettingsShell::row(const QString& paneId) const {
  for (SettingsSourceRow* sourceRow : rows_) {
    if (sourceRow->paneId() == paneId) return sourceRow;
  }
  return nullptr;
}

QWidget* SettingsShell::paneView(const QString& paneId) const {
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    // Relies on views_ having one entry for each pane, which the constructor provides even for
    // panes without a builder.
    if (panes_[i].id == paneId) return views_[i];
  }
  return nullptr;
}

SettingsPane homePane(const QString& title, std::function<QWidget*()> homeView) {
  // The id is the one navigation() starts with when a shell has no panes and no initial id.
  return {QStringLiteral("overview"), title, SettingsIcons::microphone(), std::move(homeView)};
}

std::vector<SettingsPane> settingsPanes(const QString& libraryTitle,
                                        std::function<QWidget*()> libraryView,
                                        const QString& wordsTitle,
                                        std::function<QWidget*()> wordsView,
                                        const QString& generalTitle,
                                        std::function<QWidget*()> generalView) {
  // The order here is the order of the sidebar rows, and the first entry is the fallback for an
  // unknown id. Builders may be empty; the caller decides whether such a pane is dropped or shown
  // blank.
  return {
      {QStringLiteral("library"), libraryTitle, SettingsIcons::article(), std::move(libraryView)},
      {QStringLiteral("words"), wordsTitle, SettingsIcons::textFields(), std::move(wordsView)},
      {kGeneral, generalTitle, SettingsIcons::tune(), std::move(generalView)},
  };
}

}  // namespace quendrile::screens
