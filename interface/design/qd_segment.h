// The segmented switch: one option per entry in order, the selected one raised on a surface
// box; tapping any option, the selected one too, reports its value.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "interface/design/qd_focus_ring.h"
#include "interface/design/qd_motion.h"

namespace quendrile::design {

using QdSegmentOptions = std::vector<std::pair<QString, QString>>;  // value, label

// What a segment shows; two specs are equal when their options and selection are.
struct QdSegmentSpec {
  QdSegmentOptions options;
  QString selected;
  std::function<void(const QString&)> onChanged;

  bool operator==(const QdSegmentSpec& other) const {
    return options == other.options && selected == other.selected;
  }
};

class QdSegmentOption : public QAbstractButton {
 public:
  static constexpr int minimumSize = 28;
  static constexpr int padding = 2;
  static constexpr int boxPaddingX = 10;
  static constexpr double boxRadius = 6;
  static constexpr int durationMs = 180;

  QdSegmentOption(const QString& value, const QString& label, QWidget* parent);

  const QString& value() const { return value_; }
  void setSelected(bool selected, bool animate = true);
  bool selected() const { return isChecked(); }
  // 0 unselected .. 1 selected, animated.
  double raise() const { return raise_.value(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QString value_;
  QdAnimatedFraction raise_;
  QdFocusRing ring_;
};

class QdSegment : public QWidget {
 public:
  static constexpr double radius = 8;

  explicit QdSegment(const QdSegmentSpec& spec, QWidget* parent = nullptr);

  // Moves the selection; options animate to their new look.
  void setSelected(const QString& value);
  const QdSegmentSpec& spec() const { return spec_; }
  // The option of a value, found by its key "segment-" followed by the value.
  QdSegmentOption* option(const QString& value) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QdSegmentSpec spec_;
};

}  // namespace quendrile::design
