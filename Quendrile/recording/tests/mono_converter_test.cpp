// The mixdown and rate conversion of live blocks into the mixer's 48 kHz mono samples.
#include "Quendrile/recording/mono_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quendrile::recording {
namespace {

using platform::AudioBufferView;
using platform::AudioFormat;
using platform::SampleType;

// Feeds short audio blocks to a MonoConverter and checks what reaches its sink. A test makes a
// converter for one format, passes it blocks with a host time, and lets Out record samples, times,
// pointers and the number of calls, so a dropped block can be told from one that was delivered.
// The cases cover the channel mean, integer scaling, the uncopied path for 48 kHz mono,
// resampling, refused input and blocks without a time, which carry a host time of 0.
struct Out {
  std::vector<float> samples;
  std::vector<double> hostTimes;
  std::vector<const float*> pointers;
  int calls = 0;
  MonoConverter::Sink sink() {
    // The lambda captures this, so the Out must stay alive and in place while a converter may
    // still call the sink.
    return [this](const float* s, long n, double host) {
      ++calls;
      // Kept only to compare addresses; the samples themselves are copied during the call.
      pointers.push_back(s);
      hostTimes.push_back(host);
      samples.insert(samples.end(), s, s + n);
    };
  }
};

TEST(MonoConverter, AveragesTheChannelsOfEachFrame) {
  struct Case {
    std::uint32_t channels;
    std::vector<float> frame;
    float mono;
  };
  // The result is the mean, not the sum: the three-channel frame adds up to 1.5 and gives 0.5, and
  // opposite values cancel to 0.
  for (const Case& c : {Case{2, {0.2f, 0.6f}, 0.4f}, Case{2, {0.5f, -0.5f}, 0.0f},
                        Case{3, {0.3f, 0.3f, 0.9f}, 0.5f}}) {
    const AudioFormat format{48000, c.channels, SampleType::float32};
    auto converter = MonoConverter::make(format);
    ASSERT_NE(converter, nullptr);
    Out out;
    converter->convert(AudioBufferView{c.frame.data(), 1, format, 5.0}, out.sink());
    ASSERT_EQ(out.samples.size(), 1u);
    EXPECT_NEAR(out.samples[0], c.mono, 1e-6f) << c.channels << " channels";
    EXPECT_EQ(out.hostTimes, std::vector<double>{5.0});
  }
}

TEST(MonoConverter, SixteenBitSamplesAreScaledToFloat) {
  const AudioFormat format{48000, 2, SampleType::int16};
  auto converter = MonoConverter::make(format);
  ASSERT_NE(converter, nullptr);
  // 16384 / 32768 is 0.5, so the first frame averages to 0 and the second to 0.5. Both are exact
  // in binary, which allows the comparison without a tolerance.
  const std::int16_t frame[] = {16384, -16384, 16384, 16384};
  Out out;
  converter->convert(AudioBufferView{frame, 2, format, 1.0}, out.sink());
  EXPECT_EQ(out.samples, (std::vector<float>{0.0f, 0.5f}));
}

TEST(MonoConverter, MonoAt48kPassesTheBlockItself) {
  const AudioFormat format{48000, 1, SampleType::float32};
  auto converter = MonoConverter::make(format);
  std::vector<float> block(480, 0.25f);
  Out out;
  converter->convert(AudioBufferView{block.data(), 480, format, 2.0}, out.sink());
  ASSERT_EQ(out.calls, 1);
  // Equal addresses show that the caller's own block is handed on without a copy.
  EXPECT_EQ(out.pointers[0], block.data());
  EXPECT_EQ(out.samples.size(), 480u);
}

TEST(MonoConverter, OtherRatesAreResampledTo48k) {
  const AudioFormat format{44100, 1, SampleType::float32};
  auto converter = MonoConverter::make(format);
  ASSERT_NE(converter, nullptr);
  Out out;
  std::vector<float> block(4096);
  for (int b = 0; b < 20; ++b) {
    for (std::size_t i = 0; i < block.size(); ++i) {
      // Time runs on across the blocks, so the sine has no jump at their borders that would add
      // false zero crossings.
      const double t = static_cast<double>(b * 4096 + static_cast<int>(i)) / 44100.0;
      block[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * t));
    }
    converter->convert(AudioBufferView{block.data(), 4096, format, 1.0 + b}, out.sink());
  }
  EXPECT_EQ(out.calls, 20);
  EXPECT_EQ(out.hostTimes.back(), 20.0);
  // 20 blocks of 4096 frames at 44.1 kHz are 1.857 s: about 89,164 frames at 48 kHz, less the
  // resampler's delay.
  EXPECT_NEAR(static_cast<double>(out.samples.size()), 20 * 4096 * 48000.0 / 44100.0, 64);
  std::size_t crossings = 0;
  // The first second is skipped, so the start of the output does not affect the count. A sine
  // crosses zero twice per period: about 1,715 crossings in the remaining 0.858 s, halved and
  // divided by that time, give 1,000 Hz. One crossing more or less shifts this by about 0.6 Hz,
  // well within the tolerance of 5.
  for (std::size_t i = 48000; i + 1 < out.samples.size(); ++i) {
    if ((out.samples[i] < 0) != (out.samples[i + 1] < 0)) ++crossings;
  }
  const double seconds = static_cast<double>(out.samples.size() - 48001) / 48000.0;
  EXPECT_NEAR(crossings / 2.0 / seconds, 1000.0, 5.0);
}

TEST(MonoConverter, DropsWhatCannotBeConverted) {
  const AudioFormat format{48000, 2, SampleType::float32};
  auto converter = MonoConverter::make(format);
  std::vector<float> block(20, 0.5f);
  Out out;
  converter->convert(AudioBufferView{block.data(), 0, format, 1.0}, out.sink());
  converter->convert(AudioBufferView{nullptr, 10, format, 1.0}, out.sink());
  // A converter accepts only the format it was made for; here the rate differs from its 48,000.
  converter->convert(AudioBufferView{block.data(), 10, {44100, 2, SampleType::float32}, 1.0},
                     out.sink());
  EXPECT_EQ(out.calls, 0);
  EXPECT_EQ(MonoConverter::make(AudioFormat{0, 2, SampleType::float32}), nullptr);
  EXPECT_EQ(MonoConverter::make(AudioFormat{48000, 0, SampleType::float32}), nullptr);
}

TEST(MonoConverter, UntimedBlocksWaitForTheFirstTimedOneOrHalfASecond) {
  const AudioFormat format{48000, 1, SampleType::float32};
  std::vector<float> block(4800, 0.1f);  // 0.1 s each
  {
    auto converter = MonoConverter::make(format);
    Out out;
    converter->convert(AudioBufferView{block.data(), 4800, format, 0}, out.sink());
    converter->convert(AudioBufferView{block.data(), 4800, format, 7.0}, out.sink());
    converter->convert(AudioBufferView{block.data(), 4800, format, 0}, out.sink());
    // The first untimed block causes no sink call, as 0.1 s is less than the half second. Once a
    // timed block has passed, a later untimed one goes through with its 0.
    EXPECT_EQ(out.hostTimes, (std::vector<double>{7.0, 0}));
  }
  {
    // A server that never reports times: recorded without them after half a second.
    auto converter = MonoConverter::make(format);
    std::vector<float> eighth(6000, 0.1f);  // 0.125 s each
    Out out;
    for (int i = 0; i < 5; ++i) {
      converter->convert(AudioBufferView{eighth.data(), 6000, format, 0}, out.sink());
    }
    // Three blocks make 0.375 s and are held back; the fourth reaches exactly 0.5 s, so the fourth
    // and fifth are the two calls.
    EXPECT_EQ(out.calls, 2);
  }
}

}  // namespace
}  // namespace quendrile::recording
