// A scriptable EchoCanceller for tests: it keeps what it was given, scales the microphone by a
// fixed gain (0 silences it, so its use shows in the output) and can fail on a chosen frame.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/audio/echo_canceller.h"

namespace quendrile::platform {

// What one fake canceller (or every canceller of one factory) was given, shared with the test.
struct FakeEchoRecord {
  std::mutex mutex;
  std::vector<float> rendered;  // every far-end sample, in order
  std::vector<int> delays;      // the delay of every near-end frame
  // Every call in order: 'r' (far end) or 'c' (near end) with the frame's first sample.
  std::vector<std::pair<char, float>> calls;
  int made = 0;  // cancellers the factory made
};

class FakeEchoCanceller final : public EchoCanceller {
 public:
  explicit FakeEchoCanceller(std::shared_ptr<FakeEchoRecord> record, float gain = 0.0f,
                             std::optional<int> failAtFrame = std::nullopt)
      : record_(std::move(record)), gain_(gain), failAt_(failAtFrame) {}

  void render(const float* frame) override {
    std::lock_guard lock(record_->mutex);
    record_->rendered.insert(record_->rendered.end(), frame, frame + kFrameSamples);
    record_->calls.emplace_back('r', frame[0]);
  }
  void capture(float* frame, int delayMs) override {
    {
      std::lock_guard lock(record_->mutex);
      if (failAt_ && static_cast<int>(record_->delays.size()) == *failAt_) {
        throw EchoCancellerError("scripted failure");
      }
      record_->delays.push_back(delayMs);
      record_->calls.emplace_back('c', frame[0]);
    }
    for (int i = 0; i < kFrameSamples; ++i) frame[i] *= gain_;
  }

 private:
  std::shared_ptr<FakeEchoRecord> record_;
  float gain_;
  std::optional<int> failAt_;
};

}  // namespace quendrile::platform
