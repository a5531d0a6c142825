// A single-channel sample ring between one real-time producer and the mixer's queue: storage
// allocated once, a short lock held only while indexes move and samples are copied.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

namespace quendrile::recording {

class RingBuffer {
 public:
  // Zero-filled storage of `capacity` samples (at least one), never reallocated.
  explicit RingBuffer(std::size_t capacity);
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  std::size_t capacity() const { return cap_; }

  // Stores `count` samples (nothing when count <= 0; of a longer block than the capacity only
  // the first `capacity` samples). When full, the oldest samples are overwritten.
  void write(const float* samples, long count);
  // Discards the oldest `count` samples (at most what is stored).
  void drop(std::size_t count);
  // Moves up to `count` of the oldest samples to the start of `out`; answers how many.
  std::size_t take(float* out, std::size_t count);
  // Samples stored now.
  std::size_t count() const;
  // Forgets every stored sample; the storage is not cleared.
  void clear();

 private:
  mutable std::mutex lock_;
  const std::size_t cap_;
  std::unique_ptr<float[]> buf_;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::size_t count_ = 0;
};

}  // namespace quendrile::recording
