// Echo cancellation of a microphone against what the machine plays: the far end (what plays)
// and the near end (the microphone) in 10-ms frames of 48 kHz mono float samples.
#pragma once

#include <memory>
#include <stdexcept>

namespace quendrile::platform {

// A canceller could not be made or refused a frame; what() says why.
class EchoCancellerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EchoCanceller {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kFrameSamples = 480;  // 10 ms

  virtual ~EchoCanceller() = default;

  // One frame of what plays, in the order it plays. Throws EchoCancellerError.
  virtual void render(const float* frame) = 0;
  // One frame of the microphone, cleaned of the echo of the frames rendered so far, in place.
  // `delayMs`: how long after the last rendered frame that frame's sound can first reach the
  // microphone; a lower bound, the canceller finds the rest. Throws EchoCancellerError.
  virtual void capture(float* frame, int delayMs) = 0;
};

}  // namespace quendrile::platform
