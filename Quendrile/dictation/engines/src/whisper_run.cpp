/*
 * Keeps count of the decoder steps and temperature attempts of whisper_full runs and decides when
 * whisper must give up. attachTo hooks a WhisperRun into the parameters, whisper's callbacks then
 * feed its atomic counters, and shouldStop latches one reason to stop. After the run,
 * throwIfPastBounds turns a deadline or step reason into an error.
 */
#include "Quendrile/dictation/engines/src/whisper_run.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Quendrile/dictation/engines/whisper_recognizer.h"

namespace quendrile::dictation {
namespace {

std::string secondsText(std::chrono::steady_clock::duration duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

int temperatureCount(const whisper_full_params& params) {
  if (params.temperature_inc <= 0.0f) return 1;
  int count = 0;
  // From 0 in steps of 0.2 this counts 0, 0.2 and so on to 1.0, which makes 6; the small margin
  // keeps 1.0 in despite float rounding.
  for (float t = params.temperature; t < 1.0f + 1e-6f; t += params.temperature_inc) ++count;
  return std::max(count, 1);
}

WhisperRun::WhisperRun(Clock::time_point deadline, int stepBound, std::function<bool()> cancelled)
    : deadline_(deadline), stepBound_(stepBound), cancelled_(std::move(cancelled)) {}

// The params hold a raw pointer to this run, so it must outlive every whisper_full call made with
// them.
void WhisperRun::attachTo(whisper_full_params& params) {
  params.encoder_begin_callback = encoderBegins;
  params.encoder_begin_callback_user_data = this;
  params.abort_callback = abortAsked;
  params.abort_callback_user_data = this;
  params.logits_filter_callback = logitsSeen;
  params.logits_filter_callback_user_data = this;
  temperatures_ = temperatureCount(params);
}

void WhisperRun::again(int stepBound) {
  stepBound_ = stepBound;
  code = 0;
  stop_ = Stop::none;
  stepsBefore_ = 0;
  stepsNow_ = 0;
  attemptsInWindow_ = 0;
  lastTemperature_ = false;
}

bool WhisperRun::shouldStop() {
  if (stop_.load(std::memory_order_relaxed) != Stop::none) return true;
  Stop why = Stop::none;
  // Cancelling wins over the step bound, and that over the deadline; exactly stepBound_ steps are
  // still allowed.
  if (cancelled_ && cancelled_()) {
    why = Stop::cancelled;
  } else if (steps() > stepBound_) {
    why = Stop::steps;
  } else if (Clock::now() >= deadline_) {
    why = Stop::deadline;
  }
  if (why == Stop::none) return false;
  stop_ = why;
  return true;
}

// A cancelled run does not throw here, so callers have to look at stop() for that.
void WhisperRun::throwIfPastBounds(Clock::time_point started) const {
  using RecognizerError = WhisperRecognizer::RecognizerError;
  if (stop_ == Stop::deadline) {
    throw RecognizerError::unfinished("it ran past its deadline of " +
                                      secondsText(deadline_ - started) + " s");
  }
  if (stop_ == Stop::steps) {
    throw RecognizerError::unfinished("it decoded past its bound of " + std::to_string(stepBound_) +
                                      " steps");
  }
}

bool WhisperRun::abortAsked(void* data) { return static_cast<WhisperRun*>(data)->shouldStop(); }

bool WhisperRun::encoderBegins(whisper_context*, whisper_state*, void* data) {
  auto* run = static_cast<WhisperRun*>(data);
  run->attemptsInWindow_ = 0;
  // Inverted, because this callback answers whether to go on, while abortAsked answers whether to
  // stop.
  return !run->shouldStop();
}

// Called for each decoder of an attempt, in parallel when there are several; the first call
// of an attempt (before any token is sampled) comes alone.
void WhisperRun::logitsSeen(whisper_context*, whisper_state*, const whisper_token_data*, int tokens,
                            float*, void* data) {
  auto* run = static_cast<WhisperRun*>(data);
  if (tokens == 0) {
    // If one attempt got to 40 tokens and the next to 25, steps() ends at 65.
    run->stepsBefore_ += run->stepsNow_.exchange(0);
    if (++run->attemptsInWindow_ >= run->temperatures_) run->lastTemperature_ = true;
    return;
  }
  int seen = run->stepsNow_.load();
  // A failed exchange reloads `seen`, so the highest count wins whichever decoder thread comes
  // last.
  while (tokens > seen && !run->stepsNow_.compare_exchange_weak(seen, tokens)) {
  }
}

}  // namespace quendrile::dictation
