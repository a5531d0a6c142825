// The Qt object that runs a thread's posted work: "work is waiting" events carry no data, and
// what to run is read from the owner's own list under its lock.
#pragma once

#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace quendrile::dispatch::detail {

// The one event type of the drain receivers, registered with Qt on first use.
QEvent::Type drainEventType();

class DrainReceiver final : public QObject {
 public:
  explicit DrainReceiver(std::function<void()> drain) : drain_(std::move(drain)) {}

  bool event(QEvent* event) override {
    if (event->type() != drainEventType()) return QObject::event(event);
    drain_();
    return true;
  }

 private:
  std::function<void()> drain_;
};

}  // namespace quendrile::dispatch::detail
