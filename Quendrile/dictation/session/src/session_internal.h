// Private pieces shared by the session's lifecycle and pipeline sources.
#pragma once

#include <algorithm>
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

struct DictationSession::RunInput {
  std::vector<float> samples;
  float rms = 0;
  std::string language;
  bool verbatim = false;
  ProcessingMode processing = ProcessingMode::exact_clean;
  std::int64_t generation = 0;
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
