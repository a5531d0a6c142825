/*
 * Makes and inspects audio files for tests inside a temporary folder that is deleted with its
 * object. A generated sine tone is encoded through the MediaFiles interface or stored as float
 * WAV, and the result can be cut short, read as raw bytes or decoded whole. The encoding and
 * decoding helpers open the descriptor themselves and keep it open for as long as the writer or
 * reader uses it. Failures to open or create are thrown as exceptions.
 */
#include "platform/media/testing/media_fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/audio/wav_file.h"

namespace quendrile::platform::media::testing {

TemporaryFolder::TemporaryFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("quendrile-media-" + std::to_string(random()) + std::to_string(random()));
    // False means that the name is already taken, so another is drawn; other failures throw at
    // once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::filesystem::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TemporaryFolder::~TemporaryFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<float> tone(int sampleRate, int channels, std::int64_t frames, double frequency,
                        float amplitude) {
  std::vector<float> out(static_cast<std::size_t>(frames * channels));
  for (std::int64_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      // Channel c carries c + 1 times the frequency, so swapped or mixed channels show up: at 440
      // Hz the left has 440 and the right 880.
      const double phase =
          2 * std::numbers::pi * frequency * (c + 1) * static_cast<double>(f) / sampleRate;
      out[static_cast<std::size_t>(f * channels + c)] =
          amplitude * static_cast<float>(std::sin(phase));
    }
  }
  return out;
}

UniqueFd openForReading(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  return fd;
}

void writeAac(MediaFiles& media, const std::filesystem::path& path,
              std::span<const float> interleaved, int sampleRate, int channels,
              const EncoderSettings& settings) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) throw std::system_error(errno, std::generic_category(), "create " + path.string());
  auto writer = media.createWriter(fd.get(), settings);
  // In uneven pieces, as a capture delivers them.
  const std::size_t step = static_cast<std::size_t>(777 * channels);
  for (std::size_t at = 0; at < interleaved.size(); at += step) {
    writer->write(interleaved.subspan(at, std::min(step, interleaved.size() - at)), sampleRate,
                  channels);
  }
  writer->finish();
}

void writeChunk(MediaFiles& media, const std::filesystem::path& path, std::int64_t frames,
                double frequency) {
  writeAac(media, path, tone(48000, 2, frames, frequency), 48000, 2);
}

void writeWav(const std::filesystem::path& path, std::span<const float> interleaved, int sampleRate,
              int channels) {
  WavAudio audio;
  audio.format = {static_cast<double>(sampleRate), static_cast<std::uint32_t>(channels),
                  SampleType::float32};
  audio.bytes = toFloatBytes(interleaved);
  platform::writeWav(path, audio);
}

void cutFile(const std::filesystem::path& path, double fraction) {
  const auto size = std::filesystem::file_size(path);
  // The new size is rounded down: 1,001 bytes at 0.5 leave 500.
  std::filesystem::resize_file(path,
                               static_cast<std::uintmax_t>(static_cast<double>(size) * fraction));
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  // An empty or unopenable file gives an empty string, not an exception.
  out << in.rdbuf();
  return out.str();
}

Planes decodeAll(MediaFiles& media, const std::filesystem::path& path) {
  UniqueFd fd = openForReading(path);
  auto reader = media.openReader(fd.get());
  Planes planes;
  // The length counts from frame zero of the timeline, so encoder priming is not part of the
  // result.
  reader->read(0, reader->length(), planes);
  return planes;
}

}  // namespace quendrile::platform::media::testing
