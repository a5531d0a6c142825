/*
 * Turns input blocks into mono float samples at kOutputRate and passes them to a sink: channels
 * are averaged, then resampled if the rate differs. A converter serves one input format and reuses
 * its buffers, so the sink must use or copy the samples during the call.
 */
#include "Quendrile/recording/mono_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quendrile::recording {
namespace {

constexpr std::size_t kMinimumCapacity = 8192;

// A rate less than 1 Hz off counts as equal and needs no resampler.
bool passesThrough(double rate) { return std::fabs(rate - MonoConverter::kOutputRate) < 1; }

}  // namespace

std::unique_ptr<MonoConverter> MonoConverter::make(const platform::AudioFormat& input) {
  if (!input.valid()) return nullptr;
  std::unique_ptr<MonoConverter> converter(new MonoConverter(input));
  if (!passesThrough(input.sampleRate)) {
    converter->resampler_ =
        platform::makeAudioConverter({input.sampleRate, 1, platform::SampleType::float32},
                                     {kOutputRate, 1, platform::SampleType::float32});
    if (!converter->resampler_) return nullptr;
  }
  return converter;
}

void MonoConverter::convert(const platform::AudioBufferView& block, const Sink& sink) {
  // A block in another format than the converter was made for would be misread, so it is dropped.
  if (block.frames == 0 || block.data == nullptr || !(block.format == input_)) return;
  const std::size_t n = block.frames;
  // Blocks without a time are dropped until a timed one comes or their total length reaches the
  // limit; 480 frames at 48000 Hz add 0.01 s. After that, untimed blocks pass too.
  if (block.hostTime != 0) {
    timed_ = true;
  } else if (!timed_) {
    untimedSeconds_ += static_cast<double>(n) / input_.sampleRate;
    if (untimedSeconds_ < kUntimedLimitSeconds) return;
    timed_ = true;  // the engine gives no times: record without them
  }
  const std::uint32_t c = input_.channels;
  const float* mono = nullptr;
  if (c == 1 && input_.sampleType == platform::SampleType::float32) {
    mono = static_cast<const float*>(block.data);
  } else {
    if (mono_.size() < n) mono_.resize(std::max(n, kMinimumCapacity));
    if (input_.sampleType == platform::SampleType::float32) {
      const auto* in = static_cast<const float*>(block.data);
      for (std::size_t f = 0; f < n; ++f) {
        float sum = 0;
        for (std::uint32_t ch = 0; ch < c; ++ch) sum += in[f * c + ch];
        mono_[f] = sum / static_cast<float>(c);
      }
    } else {
      const auto* in = static_cast<const std::int16_t*>(block.data);
      for (std::size_t f = 0; f < n; ++f) {
        float sum = 0;
        for (std::uint32_t ch = 0; ch < c; ++ch) sum += static_cast<float>(in[f * c + ch]);
        // Two channels at 16384 and 0 average 8192, which gives 0.25.
        mono_[f] = sum / static_cast<float>(c) / 32768.0f;
      }
    }
    mono = mono_.data();
  }
  if (!resampler_) {
    sink(mono, static_cast<long>(n), block.hostTime);
    return;
  }
  // Room for the block at the new rate plus 16 spare frames: 1000 frames at twice kOutputRate give
  // 516.
  const auto capacity =
      static_cast<std::size_t>(kOutputRate / input_.sampleRate * static_cast<double>(n) + 16);
  if (out_.size() < capacity) out_.resize(std::max(capacity, kMinimumCapacity));
  const platform::AudioBufferView monoBlock{
      mono, block.frames, {input_.sampleRate, 1, platform::SampleType::float32}, block.hostTime};
  const long produced = resampler_->convert(monoBlock, out_.data(), out_.size());
  if (produced > 0) sink(out_.data(), produced, block.hostTime);
}

}  // namespace quendrile::recording
