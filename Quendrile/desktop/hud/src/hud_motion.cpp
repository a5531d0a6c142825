/*
 * Runs animations off the main queue's clock. An Animation computes its value from the time it is
 * given, while a Ticker only requests repaints, so views must work out their values when painting.
 */
#include "Quendrile/desktop/hud/hud_motion.h"

#include "platform/dispatch/main_queue.h"

namespace quendrile::desktop::hud {

double now() { return dispatch::mainQueue().clock().uptimeSeconds(); }

double Animation::valueAt(double at) const {
  // Also keeps a zero duration out of the division below.
  if (duration <= 0 || finished(at)) return to;
  if (at <= start) return from;
  return from + (to - from) * curve.valueAt((at - start) / duration);
}

Ticker::~Ticker() { stop(); }

void Ticker::runUntil(double until) {
  until_ = std::max(until_, until);
  if (timer_) return;
  const auto frame = dispatch::seconds(1.0 / 60);
  timer_ = std::make_unique<dispatch::RepeatingTimer>(dispatch::mainQueue(), frame, frame,
                                                      dispatch::seconds(0.004), [this] { tick(); });
  timer_->start();
}

void Ticker::runForever() {
  forever_ = true;
  // The deadline is already due; the flag set above keeps the ticks coming.
  runUntil(now());
}

void Ticker::stop() {
  forever_ = false;
  until_ = 0;
  if (timer_) timer_->cancel();
  timer_.reset();
}

void Ticker::tick() {
  if (view_) view_->update();
  if (!forever_ && now() >= until_) {
    // The last frame is painted with the end values; the timer is released after this tick.
    auto done = std::move(timer_);
    done->cancel();
    // The running callback belongs to this timer, so a queued empty block keeps it alive until the
    // tick has returned.
    dispatch::mainQueue().async(
        [keep = std::shared_ptr<dispatch::RepeatingTimer>(std::move(done))] {});
  }
}

}  // namespace quendrile::desktop::hud
