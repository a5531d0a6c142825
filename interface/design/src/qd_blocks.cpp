/*
 * Draws a rounded field around a combo box, a centred message with an optional button, and a
 * labelled progress bar. The progress bar fills in proportion to a value, or sweeps a segment
 * across the track when it has none. The sweep is a looping animation held by the outer widget:
 * each tick repaints the inner bar, which reads the animation's current value, and setting a
 * value, showing and hiding start or stop it.
 */
#include "interface/design/qd_blocks.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/design/qd_button.h"
#include "interface/design/qd_motion.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {

QdSelectFrame::QdSelectFrame(QComboBox* child, QWidget* parent) : QWidget(parent), child_(child) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 4, 0);
  row->setSpacing(0);
  // The frame draws the field; the drop-down keeps only its text and arrow.
  child_->setFrame(false);
  child_->setAttribute(Qt::WA_TranslucentBackground);
  child_->setAutoFillBackground(false);
  child_->setFont(QdScale::body().font());
  child_->setStyleSheet(
      QStringLiteral("QComboBox { background: transparent; border: none;"
                     " padding: 0; }"));
  // Adding the combo box to the layout makes it a child of the frame, which then owns it.
  row->addWidget(child_, 1, Qt::AlignVCenter);
  setMinimumHeight(minimumHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void QdSelectFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  qdPaintBox(painter, rect(), radius, QdColors::c(QdThemeAccess::qd(this).fill), Qt::transparent,
             0);
}

QdEmptyState::QdEmptyState(const QString& title, const QString& body,
                           const std::optional<QString>& actionLabel,
                           std::function<void()> onAction, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget(this);
  // The width cap sits on an inner widget, so the outer one can fill whatever space it is given
  // while the column stays centred in it.
  content->setMaximumWidth(maxWidth);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  title_ = new QdText(title, QdScale::heading(), &QdColors::text, content);
  title_->setAlignment(Qt::AlignHCenter);
  body_ = new QdText(body, QdScale::body(), &QdColors::textMuted, content);
  body_->setAlignment(Qt::AlignHCenter);
  column->addWidget(title_);
  column->addSpacing(6);
  column->addWidget(body_);
  // A label without a callback, or a callback without a label, gives no button.
  if (actionLabel && onAction) {
    action_ = new QdButton(*actionLabel, std::move(onAction), QdButtonKind::secondary, content);
    column->addSpacing(14);
    column->addWidget(action_, 0, Qt::AlignHCenter);
  }
  outer->addWidget(content, 0, Qt::AlignCenter);
}

class QdProgress::Bar final : public QWidget {
 public:
  explicit Bar(QdProgress* owner) : QWidget(owner), owner_(owner) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QdColors& colors = QdThemeAccess::qd(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const QPainterPath pill = qdRoundedRect(track, QdCorners::all(track.height() / 2));
    painter.fillPath(pill, QdColors::c(colors.fillStrong));
    // The clip hides the parts of the sweeping segment that lie outside the track as it enters and
    // leaves.
    painter.setClipPath(pill);
    QRectF bar;
    if (owner_->value_) {
      // Values outside 0 to 1 are clamped, so 1.4 is drawn as a full track.
      bar = QRectF(0, 0, track.width() * std::clamp(*owner_->value_, 0.0, 1.0), track.height());
    } else if (QdMotion::reduced()) {
      // Without motion the bar rests as a third of the track in its middle.
      bar = QRectF(track.width() / 3, 0, track.width() / 3, track.height());
    } else {
      // A segment a third of the track wide sweeps from beyond the start to beyond the end.
      const double phase = owner_->sweep_.currentValue().toDouble();
      const double width = track.width() / 3;
      // On a track 300 wide the segment is 100 wide: its left edge is at -100 for phase 0, at 100
      // for 0.5 and at 300 for 1. Both ends of a loop are out of sight, so the jump back to the
      // start does not show.
      bar = QRectF(-width + phase * (track.width() + width), 0, width, track.height());
    }
    painter.fillPath(qdRoundedRect(bar, QdCorners::all(track.height() / 2)),
                     QdColors::c(colors.accent));
  }

 private:
  QdProgress* owner_;
};

QdProgress::QdProgress(std::optional<double> value, const QString& label, QWidget* parent)
    : QWidget(parent), value_(value) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  label_ = new QdText(label, QdScale::caption(), &QdColors::textMuted, this);
  bar_ = new Bar(this);
  column->addWidget(label_, 0, Qt::AlignLeft);
  column->addSpacing(8);
  column->addWidget(bar_);
  sweep_.setStartValue(0.0);
  sweep_.setEndValue(1.0);
  sweep_.setDuration(1400);
  sweep_.setLoopCount(-1);
  sweep_.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&sweep_, &QVariantAnimation::valueChanged, bar_, [this] { bar_->update(); });
}

// While the widget is not visible, a missing value is only recorded and showEvent starts the sweep
// later. Starting an animation that already runs has no effect, so repeated calls without a value
// do not restart the sweep.
void QdProgress::setValue(std::optional<double> value) {
  value_ = value;
  if (value_) {
    sweep_.stop();
  } else if (isVisible() && !QdMotion::reduced()) {
    sweep_.start();
  }
  bar_->update();
}

bool QdProgress::animating() const { return sweep_.state() == QAbstractAnimation::Running; }

void QdProgress::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!value_ && !QdMotion::reduced()) sweep_.start();
}

// The loop has no end of its own and would keep ticking for a hidden widget; showEvent starts it
// again if there is still no value.
void QdProgress::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  sweep_.stop();
}

}  // namespace quendrile::design
