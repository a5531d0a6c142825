/*
 * Feeds the ring ramps of rising values, so a value read back tells its place in the input and a
 * lost or reordered sample breaks the comparison. Taking and dropping both consume the oldest
 * samples, so each expectation depends on the calls before it. Every test builds its own ring.
 */
#include "Quendrile/recording/ring_buffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace quendrile::recording {
namespace {

std::vector<float> ramp(std::size_t n, float from = 0) {
  std::vector<float> values(n);
  std::iota(values.begin(), values.end(), from);
  return values;
}

std::vector<float> takeAll(RingBuffer& ring) {
  std::vector<float> out(ring.capacity());
  // Shrinks to what was really held, so comparisons also check the length.
  out.resize(ring.take(out.data(), out.size()));
  return out;
}

TEST(RingBuffer, KeepsOrderAcrossTheWrapAndDropsTheOldest) {
  RingBuffer ring(8);
  const auto first = ramp(6);
  ring.write(first.data(), 6);
  std::vector<float> out(4);
  ASSERT_EQ(ring.take(out.data(), 4), 4u);
  EXPECT_EQ(out, ramp(4));
  const auto second = ramp(5, 6);  // wraps at the end of the storage
  ring.write(second.data(), 5);
  EXPECT_EQ(ring.count(), 7u);
  // Removes 4 and 5, left from the first block, leaving 6 to 10.
  ring.drop(2);
  EXPECT_EQ(takeAll(ring), ramp(5, 6));
  EXPECT_EQ(ring.count(), 0u);
}

TEST(RingBuffer, OverflowOverwritesTheOldestSamples) {
  RingBuffer ring(8);
  const auto values = ramp(11);
  ring.write(values.data(), 5);
  ring.write(values.data() + 5, 6);
  EXPECT_EQ(ring.count(), 8u);
  // 11 samples into 8 places lose the oldest three, 0 to 2.
  EXPECT_EQ(takeAll(ring), ramp(8, 3));
}

TEST(RingBuffer, ABlockLongerThanTheCapacityKeepsItsFirstSamples) {
  RingBuffer ring(1'440'000);
  // Values stay below 2^24, so floats hold them exactly.
  const auto block = ramp(1'440'001);
  ring.write(block.data(), static_cast<long>(block.size()));
  EXPECT_EQ(ring.count(), 1'440'000u);
  const auto stored = takeAll(ring);
  ASSERT_EQ(stored.size(), 1'440'000u);
  EXPECT_EQ(stored.front(), 0.0f);
  EXPECT_EQ(stored.back(), 1'439'999.0f);
}

TEST(RingBuffer, EmptyWritesDropsBeyondTheCountAndClearing) {
  RingBuffer ring(4);
  const float one = 1;
  ring.write(&one, 0);
  ring.write(&one, -3);
  EXPECT_EQ(ring.count(), 0u);
  ring.write(&one, 1);
  // Dropping 10 with one held stops at empty.
  ring.drop(10);
  EXPECT_EQ(ring.count(), 0u);
  const auto values = ramp(3);
  ring.write(values.data(), 3);
  ring.clear();
  EXPECT_EQ(ring.count(), 0u);
  std::vector<float> out(4, -1);
  EXPECT_EQ(ring.take(out.data(), 4), 0u);
}

}  // namespace
}  // namespace quendrile::recording
