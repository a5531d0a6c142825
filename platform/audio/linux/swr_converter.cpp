// libswresample behind AudioConverter: interleaved float or 16-bit input of any rate and
// channel count to float output; several channels are mixed down to mono by averaging.
#include <cmath>
#include <vector>

#include "platform/audio/audio_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace quendrile::platform {
namespace {

// Both are the interleaved formats, not the planar ones, which is why convert() passes a single
// data pointer each way. Any type other than float32 is read as 16-bit.
AVSampleFormat avFormat(SampleType type) {
  return type == SampleType::float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
}

// Owns the context from construction on and frees it; copying is barred because two owners would
// free it twice.
class SwrConverter final : public AudioConverter {
 public:
  SwrConverter(SwrContext* context, AudioFormat input) : context_(context), input_(input) {}
  ~SwrConverter() override { swr_free(&context_); }
  SwrConverter(const SwrConverter&) = delete;
  SwrConverter& operator=(const SwrConverter&) = delete;

  // Returns the frames written per channel, or -1 on failure. The resampler holds samples back
  // between calls, so 0 can also follow a block that was accepted. swr_convert counts `capacity`
  // per channel too.
  long convert(const AudioBufferView& view, float* out, std::size_t capacity) override {
    if (view.frames == 0) return 0;
    if (view.data == nullptr || !(view.format == input_) || out == nullptr) return -1;
    const auto* in = static_cast<const std::uint8_t*>(view.data);
    auto* outBytes = reinterpret_cast<std::uint8_t*>(out);
    // The library takes an int, so a larger capacity is capped, not wrapped to a negative number.
    int limit =
        capacity > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(capacity);
    int produced = swr_convert(context_, &outBytes, limit, &in, static_cast<int>(view.frames));
    return produced < 0 ? -1 : produced;
  }

 private:
  SwrContext* context_;
  AudioFormat input_;
};

}  // namespace

std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& input,
                                                   const AudioFormat& output) {
  if (!input.valid() || !output.valid() || output.sampleType != SampleType::float32) return nullptr;
  // The library takes whole rates as int. A rate such as 44100.5 is refused, because the cast
  // below would cut it to 44100 and the output would drift.
  if (input.sampleRate != std::floor(input.sampleRate) ||
      output.sampleRate != std::floor(output.sampleRate) || input.sampleRate > INT32_MAX ||
      output.sampleRate > INT32_MAX) {
    return nullptr;
  }
  AVChannelLayout inLayout{};
  AVChannelLayout outLayout{};
  av_channel_layout_default(&inLayout, static_cast<int>(input.channels));
  av_channel_layout_default(&outLayout, static_cast<int>(output.channels));
  SwrContext* context = nullptr;
  int rc = swr_alloc_set_opts2(
      &context, &outLayout, AV_SAMPLE_FMT_FLT, static_cast<int>(output.sampleRate), &inLayout,
      avFormat(input.sampleType), static_cast<int>(input.sampleRate), 0, nullptr);
  // The context keeps its own copies of the layouts, so these are released whether or not the call
  // succeeded.
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (rc < 0 || context == nullptr) {
    swr_free(&context);
    return nullptr;
  }
  if (output.channels == 1 && input.channels > 1) {
    // The library's own downmix weighs channels by their speaker position; a microphone's
    // channels are equal, so take their mean.
    std::vector<double> matrix(input.channels, 1.0 / input.channels);
    // Has to come before swr_init, which builds the mixing from this matrix.
    if (swr_set_matrix(context, matrix.data(), static_cast<int>(input.channels)) < 0) {
      swr_free(&context);
      return nullptr;
    }
  }
  if (swr_init(context) < 0) {
    swr_free(&context);
    return nullptr;
  }
  // From here the converter frees the context; each failure above had to do so itself.
  return std::make_unique<SwrConverter>(context, input);
}

}  // namespace quendrile::platform
