/*
 * Holds a fixed number of float samples and overwrites the oldest when full. head_ is where
 * reading goes on and tail_ where writing does; count_ tells full from empty when the two meet.
 * One lock guards them and the samples, so writer and reader may be on different threads.
 */
#include "Quendrile/recording/ring_buffer.h"

#include <algorithm>
#include <cstring>

namespace quendrile::recording {

RingBuffer::RingBuffer(std::size_t capacity)
    : cap_(std::max<std::size_t>(capacity, 1)), buf_(std::make_unique<float[]>(cap_)) {}

void RingBuffer::write(const float* samples, long count) {
  if (count <= 0 || samples == nullptr) return;
  const std::size_t len = std::min(static_cast<std::size_t>(count), cap_);
  std::lock_guard guard(lock_);
  // The part up to the buffer's end goes first, the rest to its front: with capacity 8, tail_ 6
  // and 5 samples, 2 and then 3.
  const std::size_t first = std::min(len, cap_ - tail_);
  std::memcpy(buf_.get() + tail_, samples, first * sizeof(float));
  std::memcpy(buf_.get(), samples + first, (len - first) * sizeof(float));
  tail_ = (tail_ + len) % cap_;
  count_ += len;
  if (count_ > cap_) {
    // Skips what was just overwritten: a count of 10 in a capacity of 8 moves head_ by 2.
    head_ = (head_ + count_ - cap_) % cap_;
    count_ = cap_;
  }
}

void RingBuffer::drop(std::size_t count) {
  std::lock_guard guard(lock_);
  const std::size_t n = std::min(count, count_);
  head_ = (head_ + n) % cap_;
  count_ -= n;
}

std::size_t RingBuffer::take(float* out, std::size_t count) {
  std::lock_guard guard(lock_);
  const std::size_t k = std::min(count, count_);
  const std::size_t first = std::min(k, cap_ - head_);
  std::memcpy(out, buf_.get() + head_, first * sizeof(float));
  std::memcpy(out + first, buf_.get(), (k - first) * sizeof(float));
  head_ = (head_ + k) % cap_;
  count_ -= k;
  return k;
}

std::size_t RingBuffer::count() const {
  std::lock_guard guard(lock_);
  return count_;
}

void RingBuffer::clear() {
  std::lock_guard guard(lock_);
  head_ = tail_ = count_ = 0;
}

}  // namespace quendrile::recording
