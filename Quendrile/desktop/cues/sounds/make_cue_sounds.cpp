// Writes the feedback cue sounds of the application into a folder, at build time:
//   make-cue-sounds <folder>
// Each sound is synthesised here (soft bell tones with short attacks and exponential decays),
// 44.1 kHz mono 16-bit WAV.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/wav_file.h"

namespace {

constexpr double kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Note {
  double start;      // seconds
  double frequency;  // Hz; the end frequency for a glide is `glideTo`
  double length;     // seconds until the tone has faded to silence
  double amplitude;
  double glideTo = 0;
};

// A bell-like note: the fundamental with a quieter octave, a 4 ms attack and a decay that
// reaches about -60 dB at the end of the note.
std::vector<float> render(const std::vector<Note>& notes, double seconds) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate), 0.0f);
  for (const Note& note : notes) {
    double phase = 0;
    const auto first = static_cast<std::size_t>(note.start * kRate);
    const auto count = static_cast<std::size_t>(note.length * kRate);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
      const double t = double(i) / kRate;
      const double progress = t / note.length;
      const double frequency = note.glideTo > 0
                                   ? note.frequency + (note.glideTo - note.frequency) * progress
                                   : note.frequency;
      phase += 2 * kPi * frequency / kRate;
      const double attack = std::min(1.0, t / 0.004);
      const double decay = std::exp(-6.9 * progress);
      const double tone = std::sin(phase) + 0.25 * std::sin(2 * phase);
      out[first + i] += static_cast<float>(note.amplitude * attack * decay * tone / 1.25);
    }
  }
  return out;
}

bool write(const std::filesystem::path& path, const std::vector<float>& samples) {
  quendrile::platform::WavAudio wav;
  wav.format = {kRate, 1, quendrile::platform::SampleType::int16};
  wav.bytes = quendrile::platform::toInt16Bytes(samples);
  try {
    quendrile::platform::writeWav(path, wav);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-cue-sounds: %s: %s\n", path.c_str(), e.what());
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-cue-sounds <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  bool ok = true;
  // The microphone opened: a short rising pop.
  ok &= write(folder / "FeedbackStart.wav", render({{0, 520, 0.09, 0.5, 980}}, 0.1));
  // Inserted: two rising notes, a fifth apart.
  ok &= write(folder / "FeedbackSuccess.wav",
              render({{0, 1046.5, 0.22, 0.35}, {0.07, 1568, 0.3, 0.35}}, 0.38));
  // Copied only, or refused: the same note twice.
  ok &= write(folder / "FeedbackAttention.wav",
              render({{0, 880, 0.16, 0.4}, {0.12, 880, 0.22, 0.4}}, 0.36));
  // Failed: two falling, lower notes.
  ok &= write(folder / "FeedbackFailure.wav",
              render({{0, 587.3, 0.22, 0.45}, {0.11, 415.3, 0.34, 0.45}}, 0.46));
  // Nothing recognised: one soft low note that sags.
  ok &= write(folder / "FeedbackEmpty.wav", render({{0, 440, 0.2, 0.35, 392}}, 0.22));
  return ok ? 0 : 1;
}
