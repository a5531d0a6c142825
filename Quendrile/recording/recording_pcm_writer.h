// The processing copy of a capture run: mono 16 kHz signed 16-bit samples in a headerless
// "processing.pcm", with "processing.samples" naming how many of them are safely on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/audio_converter.h"
#include "platform/media/unique_fd.h"

namespace quendrile::recording {

// Failures of its own are CaptureError::write with "processing converter", "processing file
// exists", "processing format", "processing buffer" or "processing conversion"; failures of
// the file system are std::system_error. Calls come from one thread at a time.
class RecordingPCMWriter {
 public:
  static constexpr int kInputRate = 48000;
  static constexpr int kOutputRate = 16000;
  // Bytes of one second of output: commits while recording are whole multiples of it.
  static constexpr std::size_t kCommitBytes = 32000;

  // Creates "processing.pcm" (mode 0600, refused when it exists) and the marker "0" in the
  // folder `directory` (a descriptor of the run folder; borrowed, a duplicate is kept).
  explicit RecordingPCMWriter(int directory);
  // Closes the file; uncommitted samples are lost and the marker keeps the last commit.
  ~RecordingPCMWriter();
  RecordingPCMWriter(const RecordingPCMWriter&) = delete;
  RecordingPCMWriter& operator=(const RecordingPCMWriter&) = delete;

  // Non-interleaved frames: one pointer per channel, each to `frames` samples; only 48 kHz
  // stereo is taken. Mixes down, converts and commits whole seconds.
  void append(double sampleRate, std::span<const float* const> channels, std::size_t frames);
  // Converts what the resampler still holds, commits the rest and closes the file. A second
  // call does nothing.
  void finish();

  std::int64_t committedSamples() const { return committedSamples_; }

  // One stereo frame mixed down: the mean of both sides clamped to -1 ... 1, a result that is
  // not finite 0.
  static float mixdown(float left, float right);

 private:
  void convert(const float* mono, std::size_t frames, bool end);
  void publish(bool final);

  platform::media::UniqueFd folder_;
  platform::media::UniqueFd file_;
  std::unique_ptr<platform::AudioConverter> converter_;
  std::vector<float> mono_;
  std::vector<float> converted_;
  std::vector<std::uint8_t> pending_;
  std::int64_t committedSamples_ = 0;
  std::int64_t inputFrames_ = 0;
  std::int64_t outputFrames_ = 0;
  bool finished_ = false;
};

}  // namespace quendrile::recording
