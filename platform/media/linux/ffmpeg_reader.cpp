// Reader: the packets' timeline decides where every decoded sample belongs, so priming,
// end padding and seeks are handled the same way for every read.
#include <algorithm>
#include <cstring>

#include "platform/media/linux/ffmpeg_common.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace quendrile::platform::media::ffmpeg {
namespace {

// A seek lands this many frames or more before the wanted span, so the decoder has taken at
// least one whole packet (two for AAC's overlapping transform) before the first kept sample.
constexpr std::int64_t kPreroll = 4096;

float sampleOf(const AVFrame* frame, int channel, int index, int channels) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const int plane = planar ? channel : 0;
  const int position = planar ? index : index * channels + channel;
  const std::uint8_t* data = frame->extended_data[plane];
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(data)[position];
    case AV_SAMPLE_FMT_DBL:
      return static_cast<float>(reinterpret_cast<const double*>(data)[position]);
    case AV_SAMPLE_FMT_S16:
      return static_cast<float>(reinterpret_cast<const std::int16_t*>(data)[position]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
      return static_cast<float>(
          static_cast<double>(reinterpret_cast<const std::int32_t*>(data)[position]) /
          2147483648.0);
    case AV_SAMPLE_FMT_U8:
      return (static_cast<float>(data[position]) - 128.0f) / 128.0f;
    default:
      return 0.0f;
  }
}

bool supportedSampleFormat(int format) {
  switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_U8:
      return true;
    default:
      return false;
  }
}

class FfmpegReader final : public AudioFileReader {
 public:
  explicit FfmpegReader(int fd) : input_(fd) {
    length_ = std::max<std::int64_t>(0, input_.endFrame());
    decoder_.reset(avcodec_alloc_context3(input_.decoder()));
    if (!decoder_) throw MediaError("out of memory");
    int rc = avcodec_parameters_to_context(decoder_.get(), input_.stream()->codecpar);
    if (rc < 0) fail("cannot decode the audio file", rc);
    decoder_->pkt_timebase = input_.stream()->time_base;
    // Priming is dropped by the timeline below, never by the decoder, so a read after a seek
    // places samples exactly as a read from the start does.
    decoder_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    rc = avcodec_open2(decoder_.get(), input_.decoder(), nullptr);
    if (rc < 0) fail("cannot decode the audio file", rc);
  }

  const AudioStreamFormat& format() const override { return input_.format(); }
  std::int64_t length() const override { return length_; }
  bool fragmented() const override { return input_.fragmented(); }

  void read(std::int64_t start, std::int64_t count, Planes& channels) override {
    if (start < 0 || count < 0 || start > length_ || count > length_ - start) {
      throw MediaError("the span lies outside the audio file");
    }
    const int channelCount = input_.format().channels;
    channels.assign(static_cast<std::size_t>(channelCount),
                    std::vector<float>(static_cast<std::size_t>(count), 0.0f));
    if (count == 0) return;
    const std::int64_t target = std::max(start - kPreroll, input_.firstFrame());
    if (!decodeFrom(target, start, count, channels) && target > input_.firstFrame()) {
      // The seek landed after the preroll it was asked for: decode from the first packet.
      decodeFrom(input_.firstFrame(), start, count, channels);
    }
  }

 private:
  // Decodes from the packet at or before `target` until the span is covered. False when
  // the first packet read begins after `target` (a seek that did not go back far enough).
  bool decodeFrom(std::int64_t target, std::int64_t start, std::int64_t count, Planes& out) {
    int rc = av_seek_frame(input_.context(), input_.streamIndex(), input_.toTimeBase(target),
                           AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
      rc = av_seek_frame(input_.context(), input_.streamIndex(),
                         input_.toTimeBase(input_.firstFrame()),
                         AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    }
    if (rc < 0) fail("cannot seek in the audio file", rc);
    avcodec_flush_buffers(decoder_.get());

    const std::int64_t end = start + count;
    bool first = true;
    std::int64_t cursor = target;
    while (input_.nextPacket(packet_.get())) {
      const std::int64_t packetStart = input_.packetStart(packet_.get(), cursor);
      if (first) {
        if (packetStart > target) return false;
        first = false;
      }
      if (packetStart >= end) break;
      cursor = packetStart + std::max<std::int64_t>(0, input_.toFrames(packet_->duration));
      rc = avcodec_send_packet(decoder_.get(), packet_.get());
      if (rc < 0) fail("cannot decode the audio file", rc);
      receive(start, end, out);
    }
    if (first) return false;
    rc = avcodec_send_packet(decoder_.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF) fail("cannot decode the audio file", rc);
    receive(start, end, out);
    return true;
  }

  void receive(std::int64_t start, std::int64_t end, Planes& out) {
    for (;;) {
      const int rc = avcodec_receive_frame(decoder_.get(), frame_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      if (rc < 0) fail("cannot decode the audio file", rc);
      place(start, end, out);
      av_frame_unref(frame_.get());
    }
  }

  void place(std::int64_t start, std::int64_t end, Planes& out) {
    const int channels = input_.format().channels;
    if (frame_->sample_rate != input_.format().sampleRate ||
        frame_->ch_layout.nb_channels != channels || !supportedSampleFormat(frame_->format)) {
      throw MediaError("the audio file changes its format inside the stream");
    }
    const std::int64_t ts = frame_->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) throw MediaError("the audio file has a frame without a time");
    const std::int64_t frameStart = input_.toFrames(ts);
    // Only what lies inside the file's timeline and the wanted span is kept.
    const std::int64_t from = std::max({frameStart, start, std::int64_t{0}});
    const std::int64_t to = std::min({frameStart + frame_->nb_samples, end, length_});
    for (int c = 0; c < channels; ++c) {
      float* target = out[static_cast<std::size_t>(c)].data();
      for (std::int64_t f = from; f < to; ++f) {
        target[f - start] = sampleOf(frame_.get(), c, static_cast<int>(f - frameStart), channels);
      }
    }
  }

  Input input_;
  std::int64_t length_ = 0;
  CodecContextPtr decoder_;
  PacketPtr packet_ = makePacket();
  FramePtr frame_ = makeFrame();
};

}  // namespace

std::unique_ptr<AudioFileReader> openReader(int fd) { return std::make_unique<FfmpegReader>(fd); }

}  // namespace quendrile::platform::media::ffmpeg
