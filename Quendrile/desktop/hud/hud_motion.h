// Time-driven animation of the kit's views on the main queue's clock: a timed value with a
// curve, and a ticker that repaints a view while its animations run.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "Quendrile/desktop/hud/hud_geometry.h"
#include "platform/dispatch/timer.h"

namespace quendrile::desktop::hud {

// Seconds on the main queue's clock.
double now();

// A value moving from `from` to `to` over `duration` seconds along `curve`.
struct Animation {
  double start = 0;
  double duration = 0;
  TimingCurve curve = kLinear;
  double from = 0;
  double to = 1;
  bool holdsEnd = false;  // keeps the end value once finished (else it is removed)

  // Times are compared to the microsecond: clock readings convert through nanoseconds.
  bool finished(double at) const { return at >= start + duration - 1e-6; }
  // The value at a time (before the start: `from`).
  double valueAt(double at) const;
};

// Repaints a view about 60 times a second until a time, on the main queue.
class Ticker {
 public:
  explicit Ticker(QWidget* view) : view_(view) {}
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Keeps repainting until `until` (main-queue seconds); later calls can only extend it.
  void runUntil(double until);
  // Repaints for ever until stop().
  void runForever();
  void stop();
  bool running() const { return timer_ != nullptr; }

 private:
  void tick();

  QPointer<QWidget> view_;
  std::unique_ptr<dispatch::RepeatingTimer> timer_;
  double until_ = 0;
  bool forever_ = false;
};

}  // namespace quendrile::desktop::hud
