/*
 * Lays out a desktop page as a header row above a body, and lets an enclosing scope widget supply
 * the header's title and segment. The page looks up its nearest scope ancestor, listens to that
 * scope's change signal, and rebuilds the header row when the signal fires or when another scope
 * takes its place. The actions area is built once and survives each rebuild, while title, segment
 * and gap are made anew. Since ancestors can change after construction, the lookup is repeated on
 * reparenting and on show.
 */
#include "interface/design/qd_desktop_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"

namespace quendrile::design {
namespace {

class HeaderBar final : public QWidget {
 public:
  explicit HeaderBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qd-page-header"));
    setMinimumHeight(QdDesktopPage::headerMinHeight);
    // Preferred vertically, so that wrapped actions can make the header taller.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QdColors& colors = QdThemeAccess::qd(this);
    painter.fillRect(rect(), QdColors::c(colors.surface));
    const QdBorderSide hairline = QdHairline::qdHairline(this);
    // A floating-point rectangle keeps a fractional hairline width, which integer coordinates
    // would round away.
    painter.fillRect(QRectF(0, height() - hairline.width, width(), hairline.width),
                     QdColors::c(hairline.color));
  }
};

// Takes whatever width the row leaves.
QWidget* flexibleGapIn(QWidget* parent) {
  auto* gap = new QWidget(parent);
  gap->setObjectName(QStringLiteral("qd-page-header-gap"));
  gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  gap->setMinimumWidth(0);
  return gap;
}

}  // namespace

QdDesktopPageScope::QdDesktopPageScope(std::optional<QString> title,
                                       std::optional<QdSegmentSpec> segment, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), segment_(std::move(segment)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void QdDesktopPageScope::setTitle(std::optional<QString> title) {
  // An equal title emits nothing, which spares the listening pages a header rebuild.
  if (title == title_) return;
  title_ = std::move(title);
  emit changed();
}

void QdDesktopPageScope::setSegment(std::optional<QdSegmentSpec> segment) {
  if (segment == segment_) return;
  segment_ = std::move(segment);
  emit changed();
}

void QdDesktopPageScope::setChild(QWidget* child) {
  // Empties the layout first, so that the scope shows one child at a time. The old widget goes
  // through deleteLater(), which keeps it alive until control returns to the event loop. The new
  // child must therefore be a different widget from the present one.
  while (QLayoutItem* item = layout()->takeAt(0)) {
    if (item->widget() != nullptr) item->widget()->deleteLater();
    delete item;
  }
  layout()->addWidget(child);
}

QdDesktopPageScope* QdDesktopPageScope::maybeOf(const QWidget* context) {
  // The search starts at the parent, so a widget is not its own scope, and the nearest of several
  // nested scopes wins. A null context gives null.
  for (QWidget* w = context != nullptr ? context->parentWidget() : nullptr; w != nullptr;
       w = w->parentWidget()) {
    if (auto* scope = qobject_cast<QdDesktopPageScope*>(w)) return scope;
  }
  return nullptr;
}

QdDesktopPage::QdDesktopPage(const QString& title, std::vector<QWidget*> actions, QWidget* body,
                             QWidget* parent)
    : QWidget(parent), ownTitle_(title), body_(body), actions_(std::move(actions)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new HeaderBar(this);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(20, 8, 20, 8);
  row->setSpacing(0);
  column->addWidget(header_);

  if (!actions_.empty()) {
    actionsArea_ = new QWidget(header_);
    actionsArea_->setObjectName(QStringLiteral("qd-page-actions"));
    auto* wrap = new QdWrapLayout(actionGap, actionGap, Qt::AlignRight, actionsArea_);
    for (QWidget* action : actions_) wrap->addWidget(action);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    policy.setHeightForWidth(true);
    actionsArea_->setSizePolicy(policy);
  }

  if (body_ != nullptr) {
    body_->setParent(this);
    // The body sits at the top left at its own size; in a direction where it expands (a body
    // that scrolls by itself, say) it takes all the room instead.
    const QSizePolicy policy = body_->sizePolicy();
    Qt::Alignment alignment;
    // An axis without an alignment flag lets the layout stretch the body over its cell. A body
    // that expands only sideways gets AlignTop alone: it fills the width and keeps its own height
    // at the top.
    if (!(policy.horizontalPolicy() & QSizePolicy::ExpandFlag)) alignment |= Qt::AlignLeft;
    if (!(policy.verticalPolicy() & QSizePolicy::ExpandFlag)) alignment |= Qt::AlignTop;
    column->addWidget(body_, 1, alignment);
  } else {
    // With no body, the stretch takes the spare height, so the header stays at the top.
    column->addStretch(1);
  }
  // The order matters: rebuildHeader() reads the scope that watchScope() stores.
  watchScope();
  rebuildHeader();
}

void QdDesktopPage::watchScope() {
  QdDesktopPageScope* scope = QdDesktopPageScope::maybeOf(this);
  if (scope == watched_) return;
  // Drops the link to the former scope, or a page moved elsewhere would go on rebuilding for
  // changes there.
  disconnect(scopeConnection_);
  watched_ = scope;
  if (scope != nullptr) {
    scopeConnection_ =
        connect(scope, &QdDesktopPageScope::changed, this, [this] { rebuildHeader(); });
  }
}

bool QdDesktopPage::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    // Either event can arrive with the scope unchanged, and then the row is left as it is.
    QdDesktopPageScope* before = watched_;
    watchScope();
    if (watched_ != before) rebuildHeader();
  }
  return QWidget::event(event);
}

void QdDesktopPage::rebuildHeader() {
  auto* row = static_cast<QHBoxLayout*>(header_->layout());
  // takeAt() hands over only the layout item, while the widget stays a child of the header. Old
  // widgets are hidden at once because their deletion is deferred, and they would otherwise show
  // beside the new ones for a moment. The actions area is spared and added again below.
  while (QLayoutItem* item = row->takeAt(0)) {
    QWidget* widget = item->widget();
    if (widget != nullptr && widget != actionsArea_) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  title_ = nullptr;
  segment_ = nullptr;
  spacer_ = nullptr;

  const QdDesktopPageScope* scope = watched_;
  // A title set by the scope wins over the page's own, even when it is an empty string.
  const QString shown = scope != nullptr && scope->title() ? *scope->title() : ownTitle_;
  title_ = new QdText(shown, QdScale::title(), &QdColors::text, header_);
  title_->setObjectName(QStringLiteral("qd-page-title"));
  title_->setOverflow(QdText::Overflow::elide);

  // Without a scope the title itself takes the spare width. With one it keeps its own width and a
  // separate gap widget stretches instead, so that the segment sits right beside the title.
  if (scope == nullptr) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    title_->setSizePolicy(policy);
    row->addWidget(title_, 1, Qt::AlignVCenter);
  } else {
    title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    if (scope->segment()) {
      row->addSpacing(gap);
      segment_ = new QdSegment(*scope->segment(), header_);
      row->addWidget(segment_, 0, Qt::AlignVCenter);
    }
    spacer_ = flexibleGapIn(header_);
    row->addWidget(spacer_, 1);
  }
  if (actionsArea_ != nullptr) {
    row->addSpacing(gap);
    row->addWidget(actionsArea_, 1, Qt::AlignVCenter);
  }
}

QRect QdDesktopPage::flexibleGap() const {
  // The rectangle is relative to the header, and it is empty when the page has no scope.
  return spacer_ != nullptr ? spacer_->geometry() : QRect();
}

}  // namespace quendrile::design
