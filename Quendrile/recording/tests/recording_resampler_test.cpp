// The native range and the windowed-sinc kernel: the Part's examples, refusals, and the
// kernel with cached phases against a direct evaluation of its definition.
#include "Quendrile/recording/recording_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace quendrile::recording {
namespace {

namespace R = RecordingResampler;

TEST(RecordingResamplerTest, NativeRangeCoversTheKernelOrIsAbsent) {
  struct Case {
    std::int64_t start;
    std::int64_t count;
    std::int64_t total;
    double rate;
    std::optional<FrameRange> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // At 48 kHz one output sample spans 3 input frames and the kernel reaches 24 frames to each
  // side. Samples 100 to 109 are centred on frames 300 to 327, so the range runs from 276 to 351,
  // and the upper bound 352 is exclusive. At 16 kHz the reach is 8 frames: 0 to 4 need up to frame
  // 12, and the lower end is cut at 0.
  for (const Case& c : {
           Case{0, 5, 100, 16000, FrameRange{0, 13}},
           Case{100, 10, 1000, 48000, FrameRange{276, 352}},
           Case{0, 512000, 10'000'000, 48000, FrameRange{0, 1536022}},
           Case{100, 10, 300, 48000, FrameRange{276, 300}},  // cut at the file's end
           Case{0, 0, 100, 16000, std::nullopt}, Case{0, 512001, 10'000'000, 16000, std::nullopt},
           Case{0, 5, 100, 7999, std::nullopt}, Case{0, 5, 100, 96001, std::nullopt},
           Case{0, 5, 100, nan, std::nullopt}, Case{-1, 5, 100, 16000, std::nullopt},
           Case{0, 5, 0, 16000, std::nullopt},
           Case{1000, 5, 100, 16000, std::nullopt},  // wholly past the end
       }) {
    SCOPED_TRACE(::testing::Message()
                 << c.start << " " << c.count << " " << c.total << " " << c.rate);
    EXPECT_EQ(R::nativeRange(c.start, c.count, c.total, c.rate), c.expected);
  }
}

// The kernel exactly as defined: every weight evaluated at every output sample.
std::vector<float> direct(std::int64_t start, std::int64_t count, double rate, int channels,
                          FrameRange available, const std::vector<std::vector<float>>& frames) {
  // Input frames per output sample. Above 16 kHz the cutoff fc drops and the half-width h grows by
  // the same factor: 48 kHz gives ratio 3, fc 1/3 and h 24. Below 16 kHz they stay at 1 and 8.
  const double ratio = rate / 16000;
  const double fc = std::min(1.0, 1 / ratio);
  const double h = 8 * std::max(1.0, ratio);
  std::vector<float> out;
  for (std::int64_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(start + i) * ratio;
    double sv = 0;
    double sw = 0;
    for (auto j = static_cast<std::int64_t>(std::ceil(t - h));
         j <= static_cast<std::int64_t>(std::floor(t + h)); ++j) {
      // A tap outside the input adds to neither sum, so the division by sw at the end makes up for
      // it and the level holds at the edges.
      if (j < available.lower || j >= available.upper) continue;
      const double x = static_cast<double>(j) - t;
      // Takes the limit of sin(x)/x at the centre, where the formula would divide zero by zero.
      const double sinc = std::abs(fc * x) < 1e-12
                              ? 1
                              : std::sin(std::numbers::pi * fc * x) / (std::numbers::pi * fc * x);
      // The raised cosine is 1 at the centre and falls to 0 at a distance of h, so the kernel ends
      // without a step.
      const double w = fc * sinc * (0.5 + 0.5 * std::cos(std::numbers::pi * x / h));
      double v = 0;
      for (int c = 0; c < channels; ++c)
        v += frames[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)];
      v /= channels;
      sv += v * w;
      sw += w;
    }
    out.push_back(sw == 0 ? 0.0f : static_cast<float>(sv / sw));
  }
  return out;
}

TEST(RecordingResamplerTest, CachedPhasesGiveTheDirectKernelBitForBit) {
  // A fixed seed repeats the same noise on each run, so a mismatch can be reproduced.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-1, 1);
  for (const double rate : {48000.0, 44100.0, 16000.0, 8000.0, 96000.0, 22050.0, 32000.0}) {
    SCOPED_TRACE(rate);
    for (const int channels : {1, 2}) {
      // Three seconds give 48,000 output samples. The last start, 46,000 plus 2,000, reaches
      // exactly that end, where the kernel runs past the input, and the start at 0 does the same
      // at the beginning.
      const auto length = static_cast<std::int64_t>(rate * 3);
      std::vector<std::vector<float>> frames(2,
                                             std::vector<float>(static_cast<std::size_t>(length)));
      for (auto& plane : frames) {
        for (float& v : plane) v = noise(random);
      }
      const FrameRange all{0, length};
      for (const std::int64_t start : {std::int64_t{0}, std::int64_t{12345}, std::int64_t{46000}}) {
        const std::int64_t count = 2000;
        const auto got = R::resample(start, count, rate, channels, all, [&](std::int64_t j, int c) {
          return frames[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)];
        });
        ASSERT_TRUE(got);
        // Compares floats exactly. Reordering the arithmetic in either version, even in a
        // mathematically equal way, can change the last bit and fail this.
        EXPECT_EQ(*got, direct(start, count, rate, channels, all, frames));
      }
    }
  }
}

TEST(RecordingResamplerTest, SignalsKeepTheirLevelAndRefusalsAreAbsent) {
  const auto ramp = [](std::int64_t j, int) { return static_cast<float>(j % 97) / 97.0f - 0.5f; };
  // 16 kHz mono passes through: the centre tap is 1 and the others fall on zeros.
  const auto same = R::resample(10, 500, 16000, 1, {0, 1000}, ramp);
  ASSERT_TRUE(same);
  for (std::int64_t i = 0; i < 500; ++i)
    EXPECT_NEAR((*same)[static_cast<std::size_t>(i)], ramp(10 + i, 0), 1e-6);
  // Opposite channels cancel: the mean, not the sum.
  const auto silent = R::resample(0, 300, 48000, 2, {0, 2000}, [](std::int64_t j, int c) {
    const float x = std::sin(static_cast<float>(j) * 0.1f);
    return c == 0 ? x : -x;
  });
  ASSERT_TRUE(silent);
  // x and -x add up to exactly zero, so no tolerance is needed.
  for (float v : *silent) EXPECT_EQ(v, 0.0f);
  // The first samples are not darkened: missing taps are left out, not counted as zeros.
  const auto flat = R::resample(0, 50, 48000, 2, {0, 500}, [](std::int64_t, int) { return 0.5f; });
  ASSERT_TRUE(flat);
  for (float v : *flat) EXPECT_NEAR(v, 0.5f, 1e-6);
  // No taps available at all: zeros.
  const auto none = R::resample(0, 3, 48000, 1, {1000, 1000}, ramp);
  EXPECT_EQ(none, std::vector<float>(3, 0.0f));

  // A count of zero gives an empty result here, while nativeRange() returns nothing for it. The
  // calls below are refused for 3 or 0 channels, a count over 512,000, a negative start and rates
  // outside 8,000 to 96,000.
  EXPECT_EQ(R::resample(0, 0, 48000, 2, {0, 10}, ramp), std::vector<float>{});
  EXPECT_FALSE(R::resample(0, 10, 48000, 3, {0, 100}, ramp));
  EXPECT_FALSE(R::resample(0, 10, 48000, 0, {0, 100}, ramp));
  EXPECT_FALSE(R::resample(0, 512001, 48000, 1, {0, 100}, ramp));
  EXPECT_FALSE(R::resample(-1, 10, 48000, 1, {0, 100}, ramp));
  EXPECT_FALSE(R::resample(0, 10, 96001, 1, {0, 100}, ramp));
  EXPECT_FALSE(R::resample(0, 10, 7999.5, 1, {0, 100}, ramp));
}

}  // namespace
}  // namespace quendrile::recording
