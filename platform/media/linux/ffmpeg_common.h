// FFmpeg pieces shared by the reader, the writer and the joiner: I/O over a descriptor of our
// own, error texts, and an input opened with the format and codec whitelists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/audio_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quendrile::platform::media::ffmpeg {

// The library's text for an error code.
std::string errorText(int code);
[[noreturn]] void fail(const std::string& what, int code);

// Positioned reads and writes on a duplicate of a caller's descriptor, so the caller's file
// offset is never used or moved.
class DescriptorIo {
 public:
  // Throws MediaError when the descriptor cannot be duplicated.
  DescriptorIo(int fd, bool writable);
  ~DescriptorIo();
  DescriptorIo(const DescriptorIo&) = delete;
  DescriptorIo& operator=(const DescriptorIo&) = delete;

  AVIOContext* context() { return context_; }
  // Reads see the file as ending at `end` bytes (a read past it finds the end of the file).
  void limitTo(std::int64_t end) { limit_ = end; }

 private:
  static int readPacket(void* opaque, std::uint8_t* buffer, int size);
  static int writePacket(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

  // The size of the file as the descriptor reports it, or the limit when that is smaller.
  std::int64_t size() const;

  int fd_ = -1;
  std::int64_t position_ = 0;
  std::int64_t limit_ = -1;
  AVIOContext* context_ = nullptr;
};

// For an MPEG-4 file written in fragments, the end of its last whole fragment (a fragment
// header and the box after it both complete), so that a file cut short by a killed writer is
// read up to there; nothing for any other file.
std::optional<std::int64_t> fragmentsEnd(int fd);

struct FormatContextDeleter {
  void operator()(AVFormatContext* context) const;
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
PacketPtr makePacket();
FramePtr makeFrame();

// The first audio stream of a file, with the stream's packets measured once: where its
// timeline begins and ends, in frames of its own rate.
class Input {
 public:
  // Opens and measures; only the whitelisted demuxers and codecs pass. Throws MediaError.
  Input(int fd, const InterruptCheck* interrupted = nullptr);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  AVFormatContext* context() { return context_.get(); }
  AVStream* stream() { return context_->streams[streamIndex_]; }
  int streamIndex() const { return streamIndex_; }
  const AudioStreamFormat& format() const { return format_; }
  const AVCodec* decoder() const { return decoder_; }
  // Written in fragments: read up to the end of the last whole one.
  bool fragmented() const { return fragmented_; }
  // Timeline of the packets in frames: the first packet's start, the end of the latest
  // packet, and the longest packet.
  std::int64_t firstFrame() const { return firstFrame_; }
  std::int64_t endFrame() const { return endFrame_; }
  std::int64_t longestPacket() const { return longestPacket_; }

  // Frames of the stream's time base value `ts` (rounded to the nearest frame).
  std::int64_t toFrames(std::int64_t ts) const;
  std::int64_t toTimeBase(std::int64_t frames) const;
  // The next packet of the audio stream: false at the end. Throws MediaError on a read
  // error or a damaged packet.
  bool nextPacket(AVPacket* packet);
  // Start frame of a packet, or nothing when it has no timestamp.
  std::int64_t packetStart(const AVPacket* packet, std::int64_t fallback) const;

 private:
  void measure();
  bool measureFromIndex();

  std::unique_ptr<DescriptorIo> io_;
  std::unique_ptr<AVFormatContext, FormatContextDeleter> context_;
  AVIOInterruptCB interruptCallback_{};
  int streamIndex_ = -1;
  AudioStreamFormat format_;
  const AVCodec* decoder_ = nullptr;
  std::int64_t firstFrame_ = 0;
  std::int64_t endFrame_ = 0;
  std::int64_t longestPacket_ = 0;
  bool fragmented_ = false;
};

// An MPEG-4 audio file written to a descriptor, with one audio stream.
class Output {
 public:
  Output(int fd, const InterruptCheck* interrupted = nullptr);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  AVFormatContext* context() { return context_.get(); }
  AVStream* addStream();
  // The movie's time scale is the audio's rate, so the edit that hides priming and end
  // padding is exact to the frame (the library's default of 1,000 rounds it to milliseconds).
  // With fragments of about `fragmentMilliseconds` (0: none) every fragment reaches the file
  // once the packet after it is written.
  void writeHeader(int sampleRate, int fragmentMilliseconds = 0);
  void writePacket(AVPacket* packet);
  void writeTrailer();

 private:
  std::unique_ptr<DescriptorIo> io_;
  std::unique_ptr<AVFormatContext, FormatContextDeleter> context_;
  AVIOInterruptCB interruptCallback_{};
  bool headerWritten_ = false;
  bool fragmented_ = false;
};

std::unique_ptr<AudioFileReader> openReader(int fd);
std::unique_ptr<AudioFileWriter> createWriter(int fd, const EncoderSettings& settings);
void joinPackets(std::span<const int> inputs, int output, const InterruptCheck& interrupted);

}  // namespace quendrile::platform::media::ffmpeg
