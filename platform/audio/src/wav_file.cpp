/*
 * Reads and writes WAVE files as whole byte buffers in memory, and makes test tones. readWav walks
 * the chunks and keeps the format and the sample bytes; writeWav puts a fixed 44-byte header
 * before the bytes it is given. toInt16Bytes and toFloatBytes turn float samples, such as those of
 * sineWave, into the bytes a WavAudio carries. Files that cannot be opened, understood or written
 * end in a WavError.
 */
#include "platform/audio/wav_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace quendrile::platform {
namespace {

// toFloatBytes copies samples from memory without swapping, so on a big-endian machine the files
// would hold wrong values; such a build stops here.
static_assert(std::endian::native == std::endian::little, "WAV data is little-endian");

std::uint32_t u32(const std::uint8_t* p) {
  // The top byte is widened first: as a plain int, a value of 128 or more shifted by 24 would
  // reach the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putTag(std::vector<std::uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

WavAudio readWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw WavError("cannot open " + path.string());
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    throw WavError("not a WAVE file: " + path.string());
  }
  WavAudio audio;
  bool haveFormat = false;
  bool haveData = false;
  // The chunks begin after the RIFF tag, its size and the WAVE tag. That size is not compared with
  // the real length.
  std::size_t at = 12;
  while (at + 8 <= file.size()) {
    const std::uint8_t* chunk = file.data() + at;
    std::size_t size = u32(chunk + 4);
    std::size_t body = at + 8;
    // A size that runs past the end of the file is cut to the bytes that are there, so a recording
    // broken off in its data chunk still loads.
    std::size_t available = std::min(size, file.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
      std::uint16_t tag = u16(file.data() + body);
      std::uint16_t channels = u16(file.data() + body + 2);
      std::uint32_t rate = u32(file.data() + body + 4);
      std::uint16_t bits = u16(file.data() + body + 14);
      // An extensible header keeps the real tag in the first two bytes of its sub-format field, at
      // offset 24, hence the 26 bytes needed.
      if (tag == 0xFFFE && available >= 26) tag = u16(file.data() + body + 24);  // extensible
      if (tag == 1 && bits == 16) {
        audio.format = {static_cast<double>(rate), channels, SampleType::int16};
      } else if (tag == 3 && bits == 32) {
        audio.format = {static_cast<double>(rate), channels, SampleType::float32};
      } else {
        throw WavError("unsupported WAVE sample format in " + path.string());
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      audio.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                         file.begin() + static_cast<std::ptrdiff_t>(body + available));
      haveData = true;
    }
    // An odd chunk is followed by a pad byte that its size does not count: a 5-byte chunk at 12
    // has its body at 20 and the next chunk at 26.
    at = body + size + (size & 1);
  }
  if (!haveFormat || !haveData || !audio.format.valid()) {
    throw WavError("incomplete WAVE file: " + path.string());
  }
  // Leaves a whole number of frames. This waits until after the loop because the data chunk may
  // come before the format.
  audio.bytes.resize(audio.frames() * static_cast<std::size_t>(audio.format.bytesPerFrame()));
  return audio;
}

void writeWav(const std::filesystem::path& path, const WavAudio& audio) {
  const bool isFloat = audio.format.sampleType == SampleType::float32;
  std::vector<std::uint8_t> out;
  putTag(out, "RIFF");
  // The 36 bytes are what follows this field ahead of the samples: 4 for the WAVE tag, 24 for the
  // format chunk and 8 for the data chunk's header.
  put32(out, static_cast<std::uint32_t>(36 + audio.bytes.size()));
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, isFloat ? 3 : 1);
  put16(out, static_cast<std::uint16_t>(audio.format.channels));
  auto rate = static_cast<std::uint32_t>(audio.format.sampleRate);
  put32(out, rate);
  put32(out, rate * audio.format.bytesPerFrame());
  put16(out, static_cast<std::uint16_t>(audio.format.bytesPerFrame()));
  put16(out, isFloat ? 32 : 16);
  putTag(out, "data");
  put32(out, static_cast<std::uint32_t>(audio.bytes.size()));
  out.insert(out.end(), audio.bytes.begin(), audio.bytes.end());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // A failed open leaves the stream in its failed state, so it is reported here too.
  if (!file) throw WavError("cannot write " + path.string());
}

std::vector<float> sineWave(double sampleRate, std::uint32_t channels, double seconds,
                            double frequency, float amplitude) {
  auto frames = static_cast<std::size_t>(std::llround(sampleRate * seconds));
  std::vector<float> samples(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    auto value = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency *
                                                         static_cast<double>(f) / sampleRate));
    for (std::uint32_t c = 0; c < channels; ++c) samples[f * channels + c] = value;
  }
  return samples;
}

std::vector<std::uint8_t> toInt16Bytes(std::span<const float> samples) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (float s : samples) {
    // Clamping first keeps the product within 16 bits. 1.0 becomes 32767, -1.0 becomes -32767 and
    // 0.5 becomes 16384, as lround rounds halves away from zero.
    auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    put16(bytes, static_cast<std::uint16_t>(v));
  }
  return bytes;
}

std::vector<std::uint8_t> toFloatBytes(std::span<const float> samples) {
  std::vector<std::uint8_t> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

}  // namespace quendrile::platform
