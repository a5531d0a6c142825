// Writer: the library's AAC encoder fed 1,024-frame planar float frames through an audio
// FIFO, input converted by libswresample, muxed as an MPEG-4 audio file.
#include <vector>

#include "platform/media/linux/ffmpeg_common.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace quendrile::platform::media::ffmpeg {
namespace {

struct SwrDeleter {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoDeleter {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// Three channels are left, right and centre (the encoder's standard configuration), not the
// library's default of two and a low-frequency channel; other counts take its default.
void layoutFor(int channels, AVChannelLayout& layout) {
  if (channels == 3) {
    layout = AV_CHANNEL_LAYOUT_SURROUND;
  } else {
    av_channel_layout_default(&layout, channels);
  }
}

// Samples travel from write through the converter swr_ into fifo_, which gathers them into whole
// encoder frames, and from the encoder through packet_ to output_. The output format is set once
// by settings_, while the input format may change between writes. Any number of writes is followed
// by one finish, which empties each stage in turn and writes the trailer.
class FfmpegWriter final : public AudioFileWriter {
 public:
  FfmpegWriter(int fd, const EncoderSettings& settings) : output_(fd), settings_(settings) {
    if (settings.sampleRate <= 0 || settings.channels <= 0 || settings.channels > 8 ||
        settings.bitRate <= 0 || settings.fragmentMilliseconds < 0) {
      throw MediaError("unusable encoder settings");
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) throw MediaError("the AAC encoder is missing");
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) throw MediaError("out of memory");
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->sample_rate = settings.sampleRate;
    layoutFor(settings.channels, encoder_->ch_layout);
    encoder_->bit_rate = settings.bitRate;
    encoder_->time_base = {1, settings.sampleRate};
    // This has to be set before the encoder opens: the container then carries the codec
    // configuration in its own header instead of in the packets.
    if ((output_.context()->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
      encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Noise substitution makes the decoder draw from a generator that a seek cannot restore;
    // without it a read that starts anywhere decodes exactly what a read from the start does.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_pns", "0", 0);
    int rc = avcodec_open2(encoder_.get(), codec, &options);
    // Freed before rc is checked, so a failed open does not leak the entries.
    av_dict_free(&options);
    if (rc < 0) fail("cannot start the AAC encoder", rc);
    stream_ = output_.addStream();
    // The order matters from here on. The configuration bytes and frame_size exist only once the
    // encoder is open, and the header needs the stream's parameters.
    rc = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
    if (rc < 0) fail("cannot create the audio file", rc);
    // Only a request: the muxer may choose another time base while writing the header, which is
    // why receivePackets rescales every packet.
    stream_->time_base = encoder_->time_base;
    output_.writeHeader(settings.sampleRate, settings.fragmentMilliseconds);
    fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, encoder_->frame_size));
    if (!fifo_) throw MediaError("out of memory");
  }

  void write(std::span<const float> interleaved, int sampleRate, int channels) override {
    if (finished_) throw MediaError("the audio file is already complete");
    if (sampleRate <= 0 || channels <= 0 || channels > 64 ||
        interleaved.size() % static_cast<std::size_t>(channels) != 0) {
      throw MediaError("unusable input for the encoder");
    }
    // A new rate or channel count needs a new converter. The old one is drained first, so its
    // delayed samples enter the FIFO ahead of the new input. On the first write there is none and
    // the drain does nothing.
    if (!swr_ || sampleRate != inputRate_ || channels != inputChannels_) {
      drainConverter();
      openConverter(sampleRate, channels);
    }
    const auto frames = static_cast<int>(interleaved.size() / static_cast<std::size_t>(channels));
    const auto* in = reinterpret_cast<const std::uint8_t*>(interleaved.data());
    convert(&in, frames);
    encodeFull(false);
  }

  void finish() override {
    if (finished_) throw MediaError("the audio file is already complete");
    // Set before the work begins, so a finish that throws cannot be repeated and no write can
    // follow it.
    finished_ = true;
    drainConverter();
    encodeFull(true);
    // A null frame switches the encoder to draining, and receivePackets then runs until the
    // end-of-stream code. It comes after the short last frame, since no frame may be sent
    // afterwards.
    const int rc = avcodec_send_frame(encoder_.get(), nullptr);
    if (rc < 0) fail("cannot encode the audio", rc);
    receivePackets();
    output_.writeTrailer();
  }

 private:
  void openConverter(int sampleRate, int channels) {
    AVChannelLayout inLayout{};
    layoutFor(channels, inLayout);
    SwrContext* raw = nullptr;
    int rc =
        swr_alloc_set_opts2(&raw, &encoder_->ch_layout, AV_SAMPLE_FMT_FLTP, settings_.sampleRate,
                            &inLayout, AV_SAMPLE_FMT_FLT, sampleRate, 0, nullptr);
    // The converter holds its own copy of the layout, so this one can go before the result is
    // checked.
    av_channel_layout_uninit(&inLayout);
    // Owned from here on, so the throws below free it. This also releases the converter used for
    // the previous input format.
    swr_.reset(raw);
    if (rc < 0 || raw == nullptr) fail("cannot convert the audio", rc < 0 ? rc : AVERROR(ENOMEM));
    if (channels == 1 && settings_.channels > 1) {
      // One channel goes unchanged to every output channel, not at the lower centre level.
      std::vector<double> matrix(static_cast<std::size_t>(settings_.channels), 1.0);
      // The weights are indexed as input + stride * output, so with one input the stride is 1. For
      // stereo output the matrix is {1.0, 1.0}. It must be set before swr_init.
      rc = swr_set_matrix(raw, matrix.data(), 1);
      if (rc < 0) fail("cannot convert the audio", rc);
    }
    rc = swr_init(raw);
    if (rc < 0) fail("cannot convert the audio", rc);
    inputRate_ = sampleRate;
    inputChannels_ = channels;
  }

  void drainConverter() {
    if (swr_) convert(nullptr, 0);
  }

  // Converts `frames` input frames (none: the converter's remaining delay) into the FIFO.
  void convert(const std::uint8_t** in, int frames) {
    // The library's figure is an upper bound that already counts the samples held inside the
    // converter; 16 more are spare room.
    const int capacity = swr_get_out_samples(swr_.get(), frames) + 16;
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(settings_.channels),
                                           std::vector<float>(static_cast<std::size_t>(capacity)));
    std::vector<std::uint8_t*> pointers;
    for (auto& plane : planes) pointers.push_back(reinterpret_cast<std::uint8_t*>(plane.data()));
    const int produced = swr_convert(swr_.get(), pointers.data(), capacity, in, frames);
    if (produced < 0) fail("cannot convert the audio", produced);
    // A short piece may yield nothing while the resampler fills, which is no error. The FIFO grows
    // as needed, so a short write means that growing it failed.
    if (produced > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(pointers.data()),
                                            produced) < produced) {
      throw MediaError("out of memory");
    }
  }

  // Encodes every whole frame in the FIFO, and with `last` the partial one left.
  void encodeFull(bool last) {
    const int frameSize = encoder_->frame_size;
    // With 2,500 samples per channel waiting and a frame size of 1,024, two frames are encoded and
    // 452 samples stay for the next write. With `last`, those 452 go out as a short frame, which
    // the encoder accepts only at the end of the stream.
    while (av_audio_fifo_size(fifo_.get()) >= frameSize ||
           (last && av_audio_fifo_size(fifo_.get()) > 0)) {
      const int frames = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
      // A new frame each time, because the encoder may keep a reference to the one it was sent.
      // Sample count, format and layout must be filled in before av_frame_get_buffer, which sizes
      // the planes from them.
      FramePtr frame = makeFrame();
      frame->nb_samples = frames;
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->sample_rate = settings_.sampleRate;
      int rc = av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
      if (rc >= 0) rc = av_frame_get_buffer(frame.get(), 0);
      if (rc < 0) fail("cannot encode the audio", rc);
      if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), frames) < frames) {
        throw MediaError("cannot encode the audio");
      }
      frame->pts = nextPts_;
      nextPts_ += frames;
      rc = avcodec_send_frame(encoder_.get(), frame.get());
      if (rc < 0) fail("cannot encode the audio", rc);
      // Emptying the encoder after each frame keeps it ready to take the next one.
      receivePackets();
    }
  }

  void receivePackets() {
    for (;;) {
      const int rc = avcodec_receive_packet(encoder_.get(), packet_.get());
      // The first code means that the encoder wants more input, the second that draining is
      // complete. Either way no packet is waiting.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      if (rc < 0) fail("cannot encode the audio", rc);
      av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      output_.writePacket(packet_.get());
      av_packet_unref(packet_.get());
    }
  }

  Output output_;
  EncoderSettings settings_;
  CodecContextPtr encoder_;
  // Belongs to the format context inside output_, so it is not freed here.
  AVStream* stream_ = nullptr;
  std::unique_ptr<SwrContext, SwrDeleter> swr_;
  std::unique_ptr<AVAudioFifo, FifoDeleter> fifo_;
  PacketPtr packet_ = makePacket();
  int inputRate_ = 0;
  int inputChannels_ = 0;
  // Frames sent to the encoder so far, in units of 1/sampleRate: 0, 1024, 2048 and so on. It runs
  // on when the converter is replaced, so the timeline has no gap.
  std::int64_t nextPts_ = 0;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<AudioFileWriter> createWriter(int fd, const EncoderSettings& settings) {
  return std::make_unique<FfmpegWriter>(fd, settings);
}

}  // namespace quendrile::platform::media::ffmpeg
