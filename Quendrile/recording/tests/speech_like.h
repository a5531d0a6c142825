// A made-up voice for echo tests: noise shaped like speech, roughly 150 Hz to 3.5 kHz, in
// syllables (about four a second) with silence between them, at a chosen level.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace quendrile::recording::testing {

// `n` samples at 48 kHz whose root mean square is `level`; the same for the same seed. With
// `answering`, its syllables fill the silences of the others' (a reply, not a voice over one).
inline std::vector<float> speechLike(std::size_t n, unsigned seed, float level,
                                     bool answering = false) {
  std::mt19937 random(seed);
  std::normal_distribution<float> white(0.0f, 1.0f);
  std::vector<float> out(n);
  float low = 0, low2 = 0, low3 = 0, high = 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = white(random);
    low += 0.37f * (x - low);  // about 3.5 kHz low-pass, three times
    low2 += 0.37f * (low - low2);
    low3 += 0.37f * (low2 - low3);
    high += 0.02f * (low3 - high);  // about 150 Hz high-pass
    const double wave = std::sin(2 * M_PI * 2.05 * double(i) / 48000.0);
    const double syllable = std::max(0.0, answering ? -wave : wave);
    out[i] = static_cast<float>((low3 - high) * syllable);
    sum += double(out[i]) * out[i];
  }
  const double scale = sum > 0 ? level / std::sqrt(sum / double(n)) : 0.0;
  for (float& v : out) v = static_cast<float>(v * scale);
  return out;
}

// Root mean square of samples [from, to).
inline double rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
  to = std::min(to, v.size());
  if (to <= from) return 0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(to - from));
}

inline double dB(double ratio) { return 20 * std::log10(ratio); }

}  // namespace quendrile::recording::testing
