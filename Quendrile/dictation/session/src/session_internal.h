// Private pieces shared by the session's lifecycle and pipeline sources.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "Quendrile/dictation/session/dictation_session.h"

namespace quendrile::dictation {

struct DictationSession::PumpState {
  std::shared_ptr<SessionCapture> capture;
  std::shared_ptr<SttStreaming> streamer;  // the streamer the pump began
  std::int64_t cursor = 0;

  // Feeds the streamer what was captured since the cursor. Runs on the pump queue.
  void feedNewSamples() {
    if (!streamer) return;
    auto taken = capture->samples(cursor);
    // A tick that was already under way when the dictation ended may look after the capture
    // has handed its samples over and counts from zero again: the cursor never moves back, or
    // the final feed would send the whole capture a second time.
    cursor = std::max(cursor, taken.next);
    if (!taken.samples.empty()) streamer->feed(taken.samples);
  }

  // Feeds the streamer the part of the whole capture it has not received yet. Runs on the
  // pump queue.
  void feedRest(const std::vector<float>& all) {
    if (!streamer) return;
    const auto total = static_cast<std::int64_t>(all.size());
    if (cursor < total) {
      streamer->feed(std::span<const float>(all).subspan(static_cast<std::size_t>(cursor)));
    }
    cursor = total;
  }
};

// Where one dictation stands, shared by the main thread and its run.
struct DictationSession::Standing {
  explicit Standing(std::int64_t generation) : generation(generation) {}
  const std::int64_t generation;
  std::atomic<bool> cancelled = false;  // by cancel or close: the run publishes nothing
  std::atomic<bool> heard = false;      // the recogniser has answered: a new dictation may begin
  std::atomic<std::int64_t> turn = -1;  // its run's insertion turn, once it has one
};

// The turns of the runs to insert their texts: a run takes one when it is handed to recognition
// and may insert once every earlier turn is over, so texts land in the order the dictations
// were spoken even when a later one is quicker (no polish, say).
class DictationSession::InsertionTurns {
 public:
  std::int64_t take() {
    std::lock_guard lock(mutex_);
    const std::int64_t turn = next_++;
    open_.insert(turn);
    return turn;
  }
  // Every earlier turn is over; waits for them.
  void await(std::int64_t turn) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_.empty() || *open_.begin() >= turn; });
  }
  void release(std::int64_t turn) {
    {
      std::lock_guard lock(mutex_);
      open_.erase(turn);
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t next_ = 0;
  std::set<std::int64_t> open_;
};

struct DictationSession::RunInput {
  std::vector<float> samples;
  float rms = 0;
  std::string language;
  bool verbatim = false;
  ProcessingMode processing = ProcessingMode::exact_clean;
  std::shared_ptr<Standing> standing;
  // This run's turn to insert; given back when the run is over, whichever way it ends.
  std::int64_t turn = 0;
  std::shared_ptr<InsertionTurns> turns;
  ~RunInput() {
    if (turns) turns->release(turn);
  }
  // The owner's context when the dictation was handed to recognition.
  std::shared_ptr<const DictationContext> context;
  Completion completion;
};

// The owner's hooks as one run sees them.
struct DictationSession::RunHooks {
  FrontAppFunction frontApp;
  std::function<std::optional<std::uint64_t>()> frontWindow;
  // Where the dictation began: the application and the focused window (each may be unknown).
  std::string startApp;
  std::optional<std::uint64_t> startWindow;
  std::shared_ptr<SttStreaming> streamer;
  PolishFunction polish;
  ExpandFunction expandSnippet;
  ClassifyFunction classifyCommand;
  ReplaceFunction replaceBackwards;
};

// The texts of one run: as heard (trimmed), after clean-up, and as inserted.
struct DictationSession::Texts {
  std::string heard;
  std::string cleaned;
  std::string final;
};

// Everything a run leaves behind, applied on the main thread in one step.
struct DictationSession::Publication {
  State state = State::idle();
  std::optional<DictationRoute> route;  // none: the run ended before choosing one
  std::vector<std::int64_t> snippetFired;
  std::optional<bool> appSwitched;
  PolishOutcome polish = PolishOutcome::notRequested;
  std::optional<PolishEdit> edit;
  std::optional<std::string> raw;
  std::optional<PolishEdit> cleanup;
  std::optional<InsertionRecord> insertion;
  bool dropLastInsertion = false;
  std::optional<Retained> retained;
};

}  // namespace quendrile::dictation
