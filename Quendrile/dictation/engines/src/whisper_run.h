// How far one recognition of the Whisper recogniser may go and how its whisper_full runs went:
// the state behind the callbacks that stop a run once it is cancelled or past its deadline or
// step bound.
#pragma once

#include <whisper.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace quendrile::dictation {

// The temperatures whisper_full tries a window with, as it counts them.
int temperatureCount(const whisper_full_params& params);

// whisper's callbacks and the CPU backend ask it whether to stop; the logits filter counts
// decoder steps, one per token each attempt of a window samples (the parallel decoders of an
// attempt count once).
class WhisperRun {
 public:
  enum class Stop { none, cancelled, deadline, steps };
  using Clock = std::chrono::steady_clock;

  // `cancelled` is asked between graph nodes: it must be cheap.
  WhisperRun(Clock::time_point deadline, int stepBound, std::function<bool()> cancelled);

  // Sets the callbacks of `params` to this run (and counts the temperatures it will try).
  void attachTo(whisper_full_params& params);
  // Starts over with a fresh step bound, keeping the deadline.
  void again(int stepBound);

  // Whether to stop now; the first reason found stays.
  bool shouldStop();
  Stop stop() const { return stop_.load(); }
  // Some window was decoded at every temperature: whisper refused the text at all the others.
  bool reachedLastTemperature() const { return lastTemperature_.load(); }
  Clock::time_point deadline() const { return deadline_; }
  int stepBound() const { return stepBound_; }

  // Throws the recogniser's `unfinished` when the run passed its deadline (counted from
  // `started`) or its step bound.
  void throwIfPastBounds(Clock::time_point started) const;

  int code = 0;  // whisper_full's answer

  static bool abortAsked(void* data);

 private:
  static bool encoderBegins(whisper_context*, whisper_state*, void* data);
  static void logitsSeen(whisper_context*, whisper_state*, const whisper_token_data*, int tokens,
                         float*, void* data);
  int steps() const { return stepsBefore_.load() + stepsNow_.load(); }

  const Clock::time_point deadline_;
  int stepBound_;
  const std::function<bool()> cancelled_;
  int temperatures_ = 1;

  std::atomic<Stop> stop_{Stop::none};
  std::atomic<int> stepsBefore_{0};  // the steps of the attempts that ended
  std::atomic<int> stepsNow_{0};     // the furthest step of the attempt under way
  std::atomic<int> attemptsInWindow_{0};
  std::atomic<bool> lastTemperature_{false};
};

}  // namespace quendrile::dictation
