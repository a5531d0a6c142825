/*
 * Animates a number towards a target and reports each step through a callback, or jumps there at
 * once when motion is reduced. An explicit override decides about reduced motion; while it is
 * empty, the environment variable is read on each call.
 */
#include "interface/design/qd_motion.h"

namespace quendrile::design {
namespace {

std::optional<bool>& reducedOverride() {
  static std::optional<bool> value;
  return value;
}

}  // namespace

bool QdMotion::reduced() {
  if (reducedOverride()) return *reducedOverride();
  return qEnvironmentVariable("QUENDRILE_REDUCED_MOTION") == QLatin1String("1");
}

void QdMotion::setReduced(std::optional<bool> reduced) { reducedOverride() = reduced; }

QdAnimatedFraction::QdAnimatedFraction(int durationMs, QEasingCurve curve,
                                       std::function<void()> changed, QObject* parent)
    : QObject(parent), durationMs_(durationMs), changed_(std::move(changed)) {
  animation_.setEasingCurve(curve);
  QObject::connect(&animation_, &QVariantAnimation::valueChanged, this,
                   [this](const QVariant& value) {
                     value_ = value.toDouble();
                     changed_();
                   });
}

void QdAnimatedFraction::animateTo(double target) {
  // Without this check, repeated calls for the same target would restart a running fade.
  if (target == target_ && (running() || value_ == target)) return;
  target_ = target;
  animation_.stop();
  if (QdMotion::reduced() || durationMs_ <= 0) {
    value_ = target;
    changed_();
    return;
  }
  animation_.setDuration(durationMs_);
  // Starting from the value reached avoids a jump: a reversal at 0.4 runs back from 0.4, though
  // over the full duration.
  animation_.setStartValue(value_);
  animation_.setEndValue(target);
  animation_.start();
}

void QdAnimatedFraction::jumpTo(double target) {
  animation_.stop();
  target_ = target;
  value_ = target;
  changed_();
}

bool QdAnimatedFraction::running() const {
  return animation_.state() == QAbstractAnimation::Running;
}

}  // namespace quendrile::design
