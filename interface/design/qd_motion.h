// Whether the user asked for reduced motion, and the kit's animated values: an animation of
// 0..1 that jumps at once when motion is reduced.
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>
#include <functional>
#include <optional>

namespace quendrile::design {

class QdMotion {
 public:
  // QUENDRILE_REDUCED_MOTION=1 in the environment, unless the application overrides it.
  static bool reduced();
  static void setReduced(std::optional<bool> reduced);
};

// A value that moves towards 0 or 1 over a fixed duration, calling `changed` on every step.
class QdAnimatedFraction : public QObject {
 public:
  QdAnimatedFraction(int durationMs, QEasingCurve curve, std::function<void()> changed,
                     QObject* parent);
  void animateTo(double target);
  // Sets the value at once, stopping any animation.
  void jumpTo(double target);
  double value() const { return value_; }
  double target() const { return target_; }
  bool running() const;

 private:
  int durationMs_;
  double value_ = 0;
  double target_ = 0;
  std::function<void()> changed_;
  QVariantAnimation animation_;
};

}  // namespace quendrile::design
