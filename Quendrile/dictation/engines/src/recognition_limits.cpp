/*
 * Derives the bounds of a recognition from the length of its audio: the size of the audio window,
 * the deadline and the number of decoder steps. It also detects token output that goes round in
 * circles.
 */
#include "Quendrile/dictation/engines/recognition_limits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quendrile::dictation {
namespace {

constexpr double sampleRate = 16000;
constexpr double positionsPerSecond = fullAudioContext / 30.0;
constexpr double shortestWindowSeconds = 10;
constexpr double marginSeconds = 2;

// Must match the non-zero answers of dictationAudioContext(), since the warm-up prepares exactly
// these sizes.
constexpr std::array<int, 4> kSizedContexts{512, 768, 1024, 1280};

double secondsOf(std::size_t samples) { return static_cast<double>(samples) / sampleRate; }

}  // namespace

// With a full context of 1500 and steps of 256, 14 s becomes 16 s, 800 positions, 4 steps and
// 1024; 24 s needs 1536, so the answer is 0, the full window.
int dictationAudioContext(std::size_t samples) {
  const double seconds = std::max(shortestWindowSeconds, secondsOf(samples) + marginSeconds);
  // The small subtraction keeps a rounding error from lifting a whole number to the next position.
  const double positions = std::ceil(seconds * positionsPerSecond - 1e-9);
  const int steps = static_cast<int>(std::ceil(positions / audioContextStep));
  const double context = static_cast<double>(steps) * audioContextStep;
  return context >= fullAudioContext ? 0 : static_cast<int>(context);
}

std::span<const int> dictationAudioContexts() { return kSizedContexts; }

std::chrono::steady_clock::duration RecognitionLimits::deadlineFor(std::size_t samples) const {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(deadlineSeconds.forAudio(secondsOf(samples))));
}

int RecognitionLimits::decoderStepsFor(std::size_t samples) const {
  return static_cast<int>(std::ceil(decoderSteps.forAudio(secondsOf(samples))));
}

bool repeatsItself(std::span<const int> tokens) {
  constexpr std::size_t longestUnit = 8;
  constexpr std::size_t timesSaid = 5;
  for (std::size_t unit = 1; unit <= longestUnit; ++unit) {
    // `run` counts the positions whose token equals the one a unit earlier, back to back.
    std::size_t run = 0;
    for (std::size_t i = unit; i < tokens.size(); ++i) {
      // A pair of tokens said five times is ten tokens, of which eight equal the one two places
      // earlier: 2 * (5 - 1).
      run = tokens[i] == tokens[i - unit] ? run + 1 : 0;
      if (run >= unit * (timesSaid - 1)) return true;
    }
  }
  return false;
}

}  // namespace quendrile::dictation
