// Audio files of meeting recordings: a reader with exact lengths and sample-exact positioned
// reads, an AAC writer and a packet-copy joiner, all working on descriptors the caller opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quendrile::platform::media {

// A file that cannot be read, written or joined; the message is the media library's text.
class MediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A join or write stopped because its interrupt check answered true.
class MediaInterrupted : public MediaError {
 public:
  using MediaError::MediaError;
};

// The audio stream of a file as stored: two files whose formats are equal can be joined by
// copying their packets.
struct AudioStreamFormat {
  std::string codec;  // the decoder's name: "aac", "pcm_s16le", ...
  int sampleRate = 0;
  int channels = 0;
  std::vector<std::uint8_t> extradata;
  friend bool operator==(const AudioStreamFormat&, const AudioStreamFormat&) = default;
};

// One planar float buffer per channel.
using Planes = std::vector<std::vector<float>>;

// Reads one audio file at its own rate and channel count as float samples. Frame f is the
// sample at time f / rate from the start of the audio: an encoder's priming and end padding
// are not part of it, and reading frames 0 ..< length() yields what the file decodes to.
class AudioFileReader {
 public:
  virtual ~AudioFileReader() = default;
  virtual const AudioStreamFormat& format() const = 0;
  virtual std::int64_t length() const = 0;
  // Frames start ..< start + count, exactly as a decode of the whole file gives them; fills
  // `channels` with one vector of `count` samples per channel. Throws MediaError.
  virtual void read(std::int64_t start, std::int64_t count, Planes& channels) = 0;
  // Whether the file is written in fragments (read up to its last whole one); such a file is
  // best written again as one indexed file before it is kept.
  virtual bool fragmented() const { return false; }
};

// How the writer encodes: AAC (the library's own encoder) in an MPEG-4 audio file.
struct EncoderSettings {
  int sampleRate = 48000;
  int channels = 2;
  int bitRate = 128000;
  // 0: one indexed file, complete once finished. Above 0: the file is written in fragments of
  // about this length, each on disk once the next packet is written, so that a file whose
  // writer was killed reads up to its last whole fragment.
  int fragmentMilliseconds = 0;
};

// Writes an AAC file. Input of any rate and channel count is converted to the settings'
// (one channel is copied to every output channel). Every call throws MediaError on failure.
class AudioFileWriter {
 public:
  virtual ~AudioFileWriter() = default;
  // Interleaved samples, `channels` per frame, at `sampleRate`.
  virtual void write(std::span<const float> interleaved, int sampleRate, int channels) = 0;
  // Encodes what is still held and completes the file; nothing may be written after it.
  virtual void finish() = 0;
};

using InterruptCheck = std::function<bool()>;

// The media library behind the interfaces above. Descriptors are borrowed: each object
// keeps a duplicate of its own, so the caller may close theirs at once. Files are never
// opened by name.
class MediaFiles {
 public:
  virtual ~MediaFiles() = default;
  // Only MPEG-4 family and WAV files holding AAC or PCM audio are read. Throws MediaError.
  virtual std::unique_ptr<AudioFileReader> openReader(int fd) = 0;
  // `fd` must be open for writing, empty and seekable. Throws MediaError.
  virtual std::unique_ptr<AudioFileWriter> createWriter(int fd,
                                                        const EncoderSettings& settings) = 0;
  // Writes the audio packets of `inputs`, in order and without decoding, as one MPEG-4 audio
  // file to `output` with continuous timestamps. Every input must have the same
  // AudioStreamFormat. Throws MediaInterrupted when `interrupted` answers true, else
  // MediaError.
  virtual void joinPackets(std::span<const int> inputs, int output,
                           const InterruptCheck& interrupted) = 0;
};

// The FFmpeg backend.
std::unique_ptr<MediaFiles> makeMediaFiles();

}  // namespace quendrile::platform::media
