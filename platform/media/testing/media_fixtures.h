// Generated audio files for tests: AAC files written by our own writer and WAV files for the
// rates and channel counts AAC cannot hold, in a temporary folder removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/media/audio_files.h"
#include "platform/media/unique_fd.h"

namespace quendrile::platform::media::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Interleaved frames of a tone: channel c holds a sine of `frequency` × (c + 1) Hz, so that
// channels can be told apart.
std::vector<float> tone(int sampleRate, int channels, std::int64_t frames, double frequency = 440,
                        float amplitude = 0.25f);

// Opens for reading without following a final link. Throws std::system_error.
UniqueFd openForReading(const std::filesystem::path& path);

// Writes an AAC file with `settings` from interleaved input at `sampleRate`/`channels`.
void writeAac(MediaFiles& media, const std::filesystem::path& path,
              std::span<const float> interleaved, int sampleRate, int channels,
              const EncoderSettings& settings = {});
// A recording chunk: `frames` frames of a tone at 48 kHz stereo as AAC.
void writeChunk(MediaFiles& media, const std::filesystem::path& path, std::int64_t frames,
                double frequency = 440);
// A 32-bit float WAV file.
void writeWav(const std::filesystem::path& path, std::span<const float> interleaved, int sampleRate,
              int channels);
// Keeps the first `fraction` of the file's bytes, as a writer killed part way leaves it.
void cutFile(const std::filesystem::path& path, double fraction);

// The file's bytes.
std::string readBytes(const std::filesystem::path& path);

// Every frame of the file through the reader.
Planes decodeAll(MediaFiles& media, const std::filesystem::path& path);

}  // namespace quendrile::platform::media::testing
