// The microphone of a meeting cleaned of the echo of what the machine plays: an echo canceller
// fed with the system tap's samples as its far end, lined up with the microphone's by the host
// times of both, in 10-ms frames. Every microphone sample comes out once, in order, with its
// own time, at most kHoldSeconds later than it came in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Quendrile/recording/mono_converter.h"
#include "Quendrile/recording/stream_clock.h"
#include "platform/audio/echo_canceller.h"

namespace quendrile::recording {

class TimedEchoCanceller {
 public:
  static constexpr int kRate = platform::EchoCanceller::kSampleRate;
  static constexpr int kFrame = platform::EchoCanceller::kFrameSamples;
  // What plays at time t is given to the canceller before the microphone's frame of time
  // t − kLeadSeconds, and the canceller is told the echo comes at least kReportedDelayMs after
  // it: the sound of an output reaches the microphone after it was tapped, never before, but
  // the two streams' times are only good to a few milliseconds.
  static constexpr double kLeadSeconds = 0.03;
  static constexpr int kReportedDelayMs = 0;
  // The longest a microphone frame waits for what plays at its time to be tapped.
  static constexpr double kHoldSeconds = 0.2;
  // How much of what played is kept for frames still to come.
  static constexpr int kReferenceCapacity = kRate;
  // How far the frames given to the canceller may drift from where the streams' clocks put
  // them before they are moved there (a move makes the canceller find the room again); while
  // the clocks are settling, kSettlingRealignSeconds.
  static constexpr double kRealignSeconds = 0.03;
  static constexpr double kSettlingRealignSeconds = 0.01;

  explicit TimedEchoCanceller(std::unique_ptr<platform::EchoCanceller> canceller);

  // Called once, on the microphone's thread, when the canceller failed; from then on the
  // microphone passes through unchanged.
  std::function<void()> onFailure;

  // What plays: 48 kHz mono samples, the first one played at `hostTime`. Any one thread.
  void reference(const float* samples, long count, double hostTime);
  // The microphone: 48 kHz mono samples, the first one heard at `hostTime`. Cleaned samples
  // go to `sink` with their times, now or with a later block. One thread at a time.
  void microphone(const float* samples, long count, double hostTime,
                  const MonoConverter::Sink& sink);
  // What plays comes from a new stream now (the tap followed another output): its times are
  // taken afresh from the next block. Any thread.
  void restartReference();
  // Passes on every sample still waiting, cleaned as far as whole frames go. Called when the
  // microphone stopped delivering, before the canceller is dropped.
  void flush(const MonoConverter::Sink& sink);

  bool failed() const { return failed_; }

 private:
  // Whether the frame heard at `t` may be cleaned now (what plays at its time was tapped, or
  // it waited long enough, or nothing is being tapped).
  bool ready(double t, double waited);
  void process(const MonoConverter::Sink& sink);  // the oldest waiting frame
  void renderUpTo(double t);

  std::unique_ptr<platform::EchoCanceller> canceller_;

  // What plays, written by `reference`, read on the microphone's thread.
  std::mutex mutex_;
  std::vector<float> ring_ = std::vector<float>(kReferenceCapacity);
  std::int64_t written_ = 0;  // samples ever written (index of the next one)
  StreamClock referenceClock_;

  // The microphone's thread only.
  std::vector<float> waiting_;     // samples not yet passed on
  std::int64_t waitingIndex_ = 0;  // the microphone's sample index of waiting_[0]
  std::int64_t heard_ = 0;         // samples ever received
  StreamClock microphoneClock_;
  std::int64_t renderNext_ = 0;  // reference index of the next frame to render
  bool rendering_ = false;
  bool failed_ = false;
  std::vector<float> frame_ = std::vector<float>(kFrame);
  std::vector<float> renderFrames_ = std::vector<float>(kFrame);  // frames to render, in order
};

}  // namespace quendrile::recording
