// A scriptable output capture for tests: starts that fail on request, the outputs it was
// started on, and buffers delivered to the running tap on the test's thread.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/output_capture.h"

namespace quendrile::platform {

class FakeOutputCapture final : public OutputCapture {
 public:
  // Script.
  std::optional<std::string> startError;  // start() throws it once set
  AudioFormat format{48000, 2, SampleType::float32};

  // What was done to it.
  std::vector<std::string> starts;  // the output of every start, failed ones included
  int stops = 0;

  bool running() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(tap_);
  }

  void start(const std::string& output, AudioInput::Tap tap) override {
    starts.push_back(output);
    if (startError) throw AudioInputError(*startError);
    std::lock_guard lock(mutex_);
    tap_ = std::move(tap);
  }
  void stop() override {
    AudioInput::Tap old;
    std::lock_guard lock(mutex_);
    ++stops;
    old = std::exchange(tap_, nullptr);
  }

  // One buffer of interleaved samples in `format`; nothing when stopped.
  void deliver(std::span<const float> interleaved, double hostTime = 0) {
    std::lock_guard lock(mutex_);
    if (!tap_) return;
    tap_(AudioBufferView{interleaved.data(),
                         static_cast<std::uint32_t>(interleaved.size() / format.channels), format,
                         hostTime});
  }

 private:
  mutable std::mutex mutex_;  // guards the tap; held while it runs
  AudioInput::Tap tap_;
};

}  // namespace quendrile::platform
