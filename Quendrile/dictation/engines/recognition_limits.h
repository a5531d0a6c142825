// How much of whisper.cpp one recognition may use: the audio window a dictation is encoded
// with, the deadline and token bound that grow with the audio, and what counts as a run that
// went round in circles.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>

namespace quendrile::dictation {

// Whisper's encoder reads 50 positions a second of audio; its full window is 30 s.
inline constexpr int fullAudioContext = 1500;
// With flash attention whisper.cpp attends over the window padded to a multiple of 256
// positions and nothing masks the padding, so a window that is not such a multiple would
// read whatever the last run left there. Sized windows are whole multiples.
inline constexpr int audioContextStep = 256;

// The audio context of a dictation of `samples` 16 kHz samples: enough positions for
// max(10 s, audio + 2 s), rounded up to a whole step; 0 (the full window) when that reaches
// the full window.
int dictationAudioContext(std::size_t samples);
// The sized windows dictations use, smallest first (the full window not included).
std::span<const int> dictationAudioContexts();

// The bound of one recognition: `base` plus `perAudioSecond` for each second of audio.
struct GrowingBound {
  double base = 0;
  double perAudioSecond = 0;
  double forAudio(double seconds) const { return base + perAudioSecond * seconds; }
};

struct RecognitionLimits {
  // Seconds from the call's start within which the recognition must have answered, both
  // runs of a dictation's window guard included.
  GrowingBound deadlineSeconds{120, 6};
  // Decoder steps one whisper run may take, over all its windows and temperatures.
  GrowingBound decoderSteps{96, 32};

  std::chrono::steady_clock::duration deadlineFor(std::size_t samples) const;
  int decoderStepsFor(std::size_t samples) const;
};

// Whether `tokens` hold a run of 1 to 8 tokens said five or more times back to back: a
// decoder that has fallen into a loop.
bool repeatsItself(std::span<const int> tokens);

}  // namespace quendrile::dictation
