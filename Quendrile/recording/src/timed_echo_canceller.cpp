/*
 * Takes the echo of the system's own sound out of microphone audio, matching the two streams by
 * host time. reference stores the played sound in a ring, and microphone gathers samples into
 * frames that wait until ready finds enough reference or has held them long enough. process then
 * gives the canceller the reference before the microphone frame and sends the result to the sink.
 * The mutex guards the reference side only, so microphone calls must not overlap. After a
 * canceller error the microphone audio passes through unchanged.
 */
#include "Quendrile/recording/timed_echo_canceller.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quendrile::recording {
namespace {

// Nothing tapped for this long before a frame: the system tap is not delivering.
constexpr double kReferenceGoneSeconds = 0.5;

// A value that is not finite would stay in the canceller's state for good.
void clean(float* samples, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(samples[i])) samples[i] = 0.0f;
  }
}

}  // namespace

TimedEchoCanceller::TimedEchoCanceller(std::unique_ptr<platform::EchoCanceller> canceller)
    : canceller_(std::move(canceller)) {}

void TimedEchoCanceller::reference(const float* samples, long count, double hostTime) {
  if (count <= 0 || samples == nullptr) return;
  std::lock_guard lock(mutex_);
  // Observed before written_ moves, as hostTime belongs to the first sample of this block.
  referenceClock_.observe(written_, count, hostTime);
  // Only the newest `capacity` samples can matter.
  const auto capacity = static_cast<std::int64_t>(ring_.size());
  std::int64_t n = count;
  if (n > capacity) {
    samples += n - capacity;
    // Skipped samples are still counted, so an index keeps its place in time. written_ runs on
    // without wrapping and only its remainder picks the ring slot.
    written_ += n - capacity;
    n = capacity;
  }
  for (std::int64_t i = 0; i < n; ++i) {
    ring_[static_cast<std::size_t>((written_ + i) % capacity)] = samples[i];
  }
  written_ += n;
}

void TimedEchoCanceller::restartReference() {
  std::lock_guard lock(mutex_);
  // Samples and written_ stay; the next block sets a new origin, and rendering then starts afresh
  // at its target. Until that block comes, frames are not held back for a reference.
  referenceClock_ = StreamClock();
  rendering_ = false;
}

void TimedEchoCanceller::microphone(const float* samples, long count, double hostTime,
                                    const MonoConverter::Sink& sink) {
  if (count <= 0 || samples == nullptr) return;
  if (failed_) {
    sink(samples, count, hostTime);
    return;
  }
  // A microphone that started again: what waits keeps the times it came with.
  if (microphoneClock_.started() &&
      std::fabs(hostTime - microphoneClock_.time(heard_)) >= StreamClock::kRestartSeconds) {
    // Has to precede observe, which could move the origin and give the waiting samples new times.
    flush(sink);
  }
  microphoneClock_.observe(heard_, count, hostTime);
  waiting_.insert(waiting_.end(), samples, samples + count);
  heard_ += count;
  while (!failed_ && waiting_.size() >= static_cast<std::size_t>(kFrame)) {
    // Audio gathered behind the oldest frame, which is how long that frame has been held.
    const double waited = static_cast<double>(waiting_.size() - kFrame) / kRate;
    if (!ready(microphoneClock_.time(waitingIndex_), waited)) break;
    process(sink);
  }
}

// Lets a frame go when it has waited long enough, when no reference has started or when the
// reference has fallen far behind. Otherwise the reference must reach the frame's end plus the
// lead.
bool TimedEchoCanceller::ready(double t, double waited) {
  if (waited >= kHoldSeconds) return true;
  std::lock_guard lock(mutex_);
  if (!referenceClock_.started()) return true;
  const double newest = referenceClock_.time(written_);
  if (newest < t - kReferenceGoneSeconds) return true;
  return newest >= t + kLeadSeconds + static_cast<double>(kFrame) / kRate;
}

void TimedEchoCanceller::renderUpTo(double t) {
  std::size_t frames = 0;
  {
    std::lock_guard lock(mutex_);
    if (!referenceClock_.started()) return;
    const std::int64_t target = referenceClock_.index(t);
    const bool settled = referenceClock_.settled() && microphoneClock_.settled();
    const double realign = settled ? kRealignSeconds : kSettlingRealignSeconds;
    // Within the tolerance, rendering goes on where it stopped and the canceller gets an unbroken
    // stream. Only a larger gap makes it jump, which skips or repeats reference sound.
    if (!rendering_ || std::llabs(renderNext_ - target) > std::llround(realign * kRate)) {
      renderNext_ = target;
      rendering_ = true;
    }
    const auto capacity = static_cast<std::int64_t>(ring_.size());
    const std::int64_t oldest = std::max<std::int64_t>(0, written_ - capacity);
    for (; renderNext_ <= target; renderNext_ += kFrame, ++frames) {
      if (renderFrames_.size() < (frames + 1) * kFrame) renderFrames_.resize((frames + 1) * kFrame);
      float* frame = renderFrames_.data() + frames * kFrame;
      for (int i = 0; i < kFrame; ++i) {
        const std::int64_t at = renderNext_ + i;
        // Samples overwritten already or not yet arrived are rendered as silence.
        frame[i] =
            at >= oldest && at < written_ ? ring_[static_cast<std::size_t>(at % capacity)] : 0.0f;
      }
    }
  }
  // Done after the lock is released, so reference does not wait for the canceller.
  for (std::size_t f = 0; f < frames; ++f) {
    float* frame = renderFrames_.data() + f * kFrame;
    clean(frame, kFrame);
    canceller_->render(frame);
  }
}

void TimedEchoCanceller::process(const MonoConverter::Sink& sink) {
  const double t = microphoneClock_.time(waitingIndex_);
  std::copy_n(waiting_.begin(), kFrame, frame_.begin());
  try {
    renderUpTo(t + kLeadSeconds);
    clean(frame_.data(), kFrame);
    canceller_->capture(frame_.data(), kReportedDelayMs);
  } catch (const platform::EchoCancellerError&) {
    failed_ = true;
    // The canceller may have changed the frame in part, so the original is copied again. waiting_
    // is therefore shortened only after this.
    std::copy_n(waiting_.begin(), kFrame, frame_.begin());
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + kFrame);
  waitingIndex_ += kFrame;
  sink(frame_.data(), kFrame, t);
  if (failed_) {
    // The remaining audio goes out unprocessed before onFailure is told, which keeps the sink's
    // order.
    flush(sink);
    if (onFailure) onFailure();
  }
}

void TimedEchoCanceller::flush(const MonoConverter::Sink& sink) {
  while (!failed_ && waiting_.size() >= static_cast<std::size_t>(kFrame)) process(sink);
  // process flushes by itself after a failure, so nothing may be left here. A rest shorter than a
  // frame goes out unprocessed.
  if (waiting_.empty()) return;
  sink(waiting_.data(), static_cast<long>(waiting_.size()), microphoneClock_.time(waitingIndex_));
  waitingIndex_ += static_cast<std::int64_t>(waiting_.size());
  waiting_.clear();
}

}  // namespace quendrile::recording
