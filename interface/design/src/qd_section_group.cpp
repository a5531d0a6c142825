/*
 * Stacks the caller's rows in a bordered panel, with an optional title above it, optional dividers
 * and an optional minimum row height. The space below the group is the widget's own bottom margin,
 * so it counts towards the group's height. Panel and dividers read the theme when they paint.
 */
#include "interface/design/qd_section_group.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {
namespace {

class Panel final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QdColors& colors = QdThemeAccess::qd(this);
    qdPaintBox(painter, rect(), QdSectionGroup::radius, QdColors::c(colors.surface),
               QdColors::c(colors.line), QdHairline::qdHairlineWidth(this));
  }
};

class Divider final : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    // Layouts work in whole pixels, while the painted line may be thinner: with a hairline of 0.5
    // the rest of the pixel shows the panel.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const double hairline = QdHairline::qdHairlineWidth(this);
    painter.fillRect(QRectF(0, 0, width(), hairline), QdColors::c(QdThemeAccess::qd(this).line));
  }
};

// Holds one row at the minimum height, its content at the start edge and centred vertically.
QWidget* rowAtLeast(QWidget* row, int minHeight, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(row, 1, Qt::AlignVCenter);
  // A minimum and not a fixed height, so a taller row can still make its holder grow.
  holder->setMinimumHeight(minHeight);
  return holder;
}

}  // namespace

QdSectionGroup::QdSectionGroup(const Options& options, const std::vector<QWidget*>& rows,
                               QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, spaceBelow);
  column->setSpacing(0);
  if (options.title) {
    title_ = new QdText(*options.title, QdScale::label(), &QdColors::textMuted, this);
    auto* titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(2, 0, 2, 6);
    titleRow->addWidget(title_);
    column->addLayout(titleRow);
  }
  panel_ = new Panel(this);
  auto* inner = new QVBoxLayout(panel_);
  inner->setSpacing(0);
  // Rows with a minimum height already have vertical room, so their fallback leaves out the 4
  // pixels above and below.
  const QMargins fallback = options.rowMinHeight ? QMargins(12, 0, 12, 0) : QMargins(12, 4, 12, 4);
  inner->setContentsMargins(options.padding.value_or(fallback));
  bool firstRow = true;
  // Adding a row to a layout makes it a child of the panel or of its holder, which then owns it.
  for (QWidget* row : rows) {
    // The divider goes before each row but the first: three rows get two dividers, and none lies
    // at the panel's edge.
    if (options.dividers && !firstRow) inner->addWidget(new Divider(panel_));
    firstRow = false;
    if (options.rowMinHeight) {
      inner->addWidget(rowAtLeast(row, *options.rowMinHeight, panel_));
    } else {
      inner->addWidget(row);
    }
  }
  column->addWidget(panel_);
}

QMargins QdSectionGroup::panelPadding() const { return panel_->layout()->contentsMargins(); }

}  // namespace quendrile::design
