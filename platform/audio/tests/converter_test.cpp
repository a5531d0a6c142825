/*
 * Checks the audio converter with generated tones, by properties that survive resampling: length,
 * peak level, frequency and agreement between buffer sizes. convertAll feeds the bytes through a
 * converter piece by piece and joins the output, which frequencyOf and peakOf then measure at
 * 16000 frames a second. The other tests cover the mixing of channels, the format pairs that get
 * no converter, and the results for wrong or empty buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_converter.h"
#include "platform/audio/wav_file.h"

namespace quendrile::platform {
namespace {

const AudioFormat kTarget{16000, 1, SampleType::float32};

// Converts `bytes` in buffers of `framesPerBuffer`, as a device thread would, with the
// output capacity the capture gives each buffer.
std::vector<float> convertAll(AudioConverter& converter, const AudioFormat& format,
                              const std::vector<std::uint8_t>& bytes,
                              std::uint32_t framesPerBuffer) {
  std::vector<float> out;
  std::vector<float> scratch;
  const std::size_t frameBytes = format.bytesPerFrame();
  for (std::size_t at = 0; at < bytes.size(); at += framesPerBuffer * frameBytes) {
    // The last buffer may be short: 96000 frames in buffers of 333 make 288 full ones and one of
    // 96.
    auto frames = static_cast<std::uint32_t>(
        std::min<std::size_t>(framesPerBuffer, (bytes.size() - at) / frameBytes));
    // Room for the converted length rounded up, and 64 frames more for what the converter held
    // back earlier. 480 frames at 48000 give 160 + 64 = 224.
    std::size_t capacity =
        static_cast<std::size_t>(std::ceil(frames * 16000.0 / format.sampleRate)) + 64;
    scratch.resize(capacity);
    long n = converter.convert(AudioBufferView{bytes.data() + at, frames, format}, scratch.data(),
                               capacity);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. A
    // failed buffer is reported and adds no samples.
    EXPECT_GE(n, 0);
    if (n > 0) out.insert(out.end(), scratch.begin(), scratch.begin() + n);
  }
  return out;
}

double frequencyOf(const std::vector<float>& samples, std::size_t skip) {
  std::size_t crossings = 0;
  for (std::size_t i = skip + 1; i < samples.size(); ++i) {
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  }
  // A tone changes sign twice in each cycle, so half the crossings divided by the seconds is its
  // frequency. For 440 Hz over 31200 samples, 1.95 s, about 1716 crossings are counted.
  return crossings / 2.0 / (static_cast<double>(samples.size() - skip - 1) / 16000.0);
}

float peakOf(const std::vector<float>& samples, std::size_t skip) {
  float peak = 0;
  for (std::size_t i = skip; i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

struct FormatCase {
  const char* name;
  AudioFormat format;
  std::uint32_t framesPerBuffer;
};

// Each case runs a tone of one device format through a converter to kTarget.
class ConverterFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ConverterFormats, KeepsToneLevelAndLength) {
  const auto& c = GetParam();
  auto samples = sineWave(c.format.sampleRate, c.format.channels, 2.0, 440.0, 0.5f);
  auto bytes =
      c.format.sampleType == SampleType::float32 ? toFloatBytes(samples) : toInt16Bytes(samples);
  auto converter = makeAudioConverter(c.format, kTarget);
  ASSERT_NE(converter, nullptr);
  auto out = convertAll(*converter, c.format, bytes, c.framesPerBuffer);
  // Never flushed: a resampler holds back a few frames of history, never more.
  EXPECT_LE(out.size(), 32000u);
  // Two seconds at 16000 are 32000 frames, of which at most 64 may still be held back.
  EXPECT_GE(out.size(), 32000u - 64u);
  // The first 800 samples, 50 ms, are left out of both measurements so that a resampler's start
  // does not disturb them.
  EXPECT_NEAR(peakOf(out, 800), 0.5f, 0.02f);
  EXPECT_NEAR(frequencyOf(out, 800), 440.0, 3.0);
}

// The cases cover rates above, equal to and below the target, both sample types, and one, two and
// six channels. Buffers of 1024, 333 and 97 do not divide the two seconds evenly, so they also end
// in a short buffer.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConverterFormats,
    ::testing::Values(FormatCase{"mono48k", {48000, 1, SampleType::float32}, 480},
                      FormatCase{"stereo44k", {44100, 2, SampleType::float32}, 441},
                      FormatCase{"stereo48kInt16", {48000, 2, SampleType::int16}, 1024},
                      FormatCase{"sixChannels", {48000, 6, SampleType::float32}, 333},
                      FormatCase{"mono16k", {16000, 1, SampleType::float32}, 160},
                      FormatCase{"mono8kInt16", {8000, 1, SampleType::int16}, 97}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Converter, StateCarriesAcrossBuffers) {
  // Small buffers give the same samples as one large buffer: nothing is lost or restarted
  // at buffer boundaries.
  const AudioFormat format{44100, 2, SampleType::float32};
  auto bytes = toFloatBytes(sineWave(44100, 2, 1.0, 1000.0, 0.8f));
  auto whole = makeAudioConverter(format, kTarget);
  auto pieces = makeAudioConverter(format, kTarget);
  auto a = convertAll(*whole, format, bytes, 44100);
  // 37 frames at 44100 make about 13.4 output frames, so the position between samples has to carry
  // over from one buffer to the next.
  auto b = convertAll(*pieces, format, bytes, 37);
  std::size_t common = std::min(a.size(), b.size());
  // One second gives about 16000 frames. The lower bound keeps the comparison from passing on
  // little or no output.
  ASSERT_GT(common, 15900u);
  for (std::size_t i = 0; i < common; ++i) ASSERT_NEAR(a[i], b[i], 1e-5f) << "at " << i;
}

TEST(Converter, MixesChannelsToTheirMean) {
  const AudioFormat format{16000, 2, SampleType::float32};
  std::vector<float> samples;
  for (int i = 0; i < 1600; ++i) {
    samples.push_back(0.6f);
    samples.push_back(-0.2f);
  }
  auto converter = makeAudioConverter(format, kTarget);
  auto out = convertAll(*converter, format, toFloatBytes(samples), 1600);
  ASSERT_FALSE(out.empty());
  // (0.6 - 0.2) / 2 is 0.2, while a plain sum would give 0.4 and the first channel alone 0.6. The
  // middle sample is read to stay clear of both ends.
  EXPECT_NEAR(out[out.size() / 2], 0.2f, 1e-4f);
}

TEST(Converter, RefusesWhatItCannotConvert) {
  // Each pair has one thing wrong: no rate, no channels, a rate that is not a whole number, and a
  // target in int16.
  EXPECT_EQ(makeAudioConverter({0, 1, SampleType::float32}, kTarget), nullptr);
  EXPECT_EQ(makeAudioConverter({48000, 0, SampleType::float32}, kTarget), nullptr);
  EXPECT_EQ(makeAudioConverter({44100.5, 1, SampleType::float32}, kTarget), nullptr);
  EXPECT_EQ(makeAudioConverter({48000, 1, SampleType::float32}, {16000, 1, SampleType::int16}),
            nullptr);
}

TEST(Converter, BufferOfAnotherFormatFails) {
  auto converter = makeAudioConverter({48000, 1, SampleType::float32}, kTarget);
  std::vector<float> samples(480, 0.1f);
  std::vector<float> out(256);
  // 240 stereo frames are exactly the 480 floats present, so only the channel count is at fault.
  // Missing data also answers -1, whereas a buffer of zero frames is no error and answers 0.
  EXPECT_EQ(
      converter->convert(AudioBufferView{samples.data(), 240, {48000, 2, SampleType::float32}},
                         out.data(), out.size()),
      -1);
  EXPECT_EQ(converter->convert(AudioBufferView{nullptr, 480, {48000, 1, SampleType::float32}},
                               out.data(), out.size()),
            -1);
  EXPECT_EQ(converter->convert(AudioBufferView{samples.data(), 0, {48000, 1, SampleType::float32}},
                               out.data(), out.size()),
            0);
}

}  // namespace
}  // namespace quendrile::platform
