// A scriptable default output for tests: the device it answers, a change that calls the
// listener on the test's thread, and how often it was asked.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/audio/default_output.h"

namespace quendrile::platform {

class FakeDefaultOutput final : public DefaultOutput {
 public:
  explicit FakeDefaultOutput(std::optional<OutputDevice> device = OutputDevice{"speakers"})
      : device_(std::move(device)) {}

  // Makes `device` the default; `notify` calls the listener on the calling thread.
  void change(std::optional<OutputDevice> device, bool notify = true) {
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
    if (notify && listener_) listener_();
  }
  // A notification without a change, as the audio system may send.
  void notifySame() { change(current(), true); }
  bool hasListener() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(listener_);
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

  std::optional<OutputDevice> current() override {
    std::lock_guard lock(mutex_);
    ++reads_;
    return device_;
  }
  void setChangeListener(std::function<void()> listener) override {
    std::function<void()> old;
    std::lock_guard lock(mutex_);
    old = std::exchange(listener_, std::move(listener));
  }

 private:
  mutable std::recursive_mutex mutex_;  // the listener may ask for the device
  std::optional<OutputDevice> device_;
  std::function<void()> listener_;
  int reads_ = 0;
};

}  // namespace quendrile::platform
