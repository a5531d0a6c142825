/*
 * Turns two-channel float audio into mono 16-bit samples at a third of the input frame count, and
 * stores them beside a marker file holding the number of committed samples. append() mixes and
 * converts each buffer into pending bytes, which publish() writes out in whole commit blocks.
 * finish() must be called to flush the converter and write the remainder, because the destructor
 * does neither. After that, append() throws.
 */
#include "Quendrile/recording/recording_pcm_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>

#include "Quendrile/recording/capture_error.h"
#include "Quendrile/recording/run_folder.h"

namespace quendrile::recording {
namespace {

constexpr char kPcmName[] = "processing.pcm";
constexpr char kMarkerName[] = "processing.samples";
// Silence fed at the end pushes out what the resampler's filter still holds; the count cap
// keeps it from adding samples of its own.
constexpr std::size_t kFlushFrames = 1024;

// Full scale is lopsided: -1.0 gives -32768, but 1.0 scales to 32768 and must be clamped to 32767
// to fit.
std::int16_t toInt16(float sample) {
  const float scaled = std::nearbyint(sample * 32768.0f);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

float RecordingPCMWriter::mixdown(float left, float right) {
  const float mono = (left + right) * 0.5f;
  // Clamping would let NaN through, so a non-finite mix, such as one from opposite infinities,
  // becomes silence.
  return std::isfinite(mono) ? std::clamp(mono, -1.0f, 1.0f) : 0.0f;
}

RecordingPCMWriter::RecordingPCMWriter(int directory) {
  converter_ = platform::makeAudioConverter({kInputRate, 1, platform::SampleType::float32},
                                            {kOutputRate, 1, platform::SampleType::float32});
  if (!converter_) throw CaptureError::write("processing converter");
  // The writer holds its own duplicate of the descriptor, so the caller may close the one it
  // passed in.
  folder_.reset(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (!folder_) throw std::system_error(errno, std::generic_category(), "run folder");
  try {
    file_ = run_folder::createFile(folder_.get(), kPcmName, O_WRONLY);
  } catch (const std::system_error&) {
    throw CaptureError::write("processing file exists");
  }
  // The marker starts at 0, so it already gives a valid count before the first commit.
  run_folder::replaceFile(folder_.get(), kMarkerName, "0");
}

RecordingPCMWriter::~RecordingPCMWriter() = default;

void RecordingPCMWriter::append(double sampleRate, std::span<const float* const> channels,
                                std::size_t frames) {
  if (finished_ || sampleRate != kInputRate || channels.size() != 2 || channels[0] == nullptr ||
      channels[1] == nullptr) {
    throw CaptureError::write("processing format");
  }
  if (frames == 0) return;
  mono_.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) mono_[i] = mixdown(channels[0][i], channels[1][i]);
  inputFrames_ += static_cast<std::int64_t>(frames);
  convert(mono_.data(), frames, false);
  publish(false);
}

void RecordingPCMWriter::finish() {
  if (finished_) return;
  convert(nullptr, 0, true);
  publish(true);
  finished_ = true;
  const int fd = file_.get();
  if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category(), kPcmName);
  file_.reset();
}

void RecordingPCMWriter::convert(const float* mono, std::size_t frames, bool end) {
  std::vector<float> silence;
  if (end) {
    silence.assign(kFlushFrames, 0.0f);
    mono = silence.data();
    frames = silence.size();
  }
  // A third of the input plus 256 spare samples leaves room for output held over from earlier
  // calls: 4800 frames give 1856.
  const std::size_t capacity = std::max<std::size_t>(1024, frames / 3 + 256);
  converted_.resize(capacity);
  const platform::AudioBufferView view{
      mono, static_cast<std::uint32_t>(frames), {kInputRate, 1, platform::SampleType::float32}};
  const long produced = converter_->convert(view, converted_.data(), capacity);
  if (produced < 0) throw CaptureError::write("processing conversion");
  // The cap uses running totals, so rounding does not build up: two appends of 1000 frames allow
  // 333 and then 666 in all. Flush silence is not counted in inputFrames_, so it can only fill a
  // shortfall.
  const std::int64_t allowed = inputFrames_ / 3 - outputFrames_;
  if (allowed <= 0) return;
  const auto keep = static_cast<std::size_t>(std::min<std::int64_t>(produced, allowed));
  for (std::size_t i = 0; i < keep; ++i) {
    const std::int16_t sample = toInt16(converted_[i]);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&sample);
    pending_.insert(pending_.end(), bytes, bytes + sizeof sample);
  }
  outputFrames_ += static_cast<std::int64_t>(keep);
}

void RecordingPCMWriter::publish(bool final) {
  // Before the end, only whole blocks go out: with two and a half blocks pending, two are written
  // and the half waits.
  const std::size_t n = final ? pending_.size() : pending_.size() / kCommitBytes * kCommitBytes;
  if (n == 0) return;
  run_folder::writeAll(file_.get(), pending_.data(), n, kPcmName);
  // The samples must reach the disk before the marker counts them; in the other order, a crash
  // could leave a marker promising samples the file lacks.
  if (::fdatasync(file_.get()) != 0) {
    throw std::system_error(errno, std::generic_category(), kPcmName);
  }
  // Each sample takes two bytes, so n / 2 is the number of samples added.
  const std::int64_t committed = committedSamples_ + static_cast<std::int64_t>(n / 2);
  run_folder::replaceFile(folder_.get(), kMarkerName, std::to_string(committed));
  committedSamples_ = committed;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace quendrile::recording
