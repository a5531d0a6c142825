// The pipeline of one utterance: recognition (cloud text or local recogniser), the spoken
// undo command, clean-up, snippet, polish, insertion and the single publication of the result.
#include "Quendrile/dictation/session/dictation_session.h"
#include "Quendrile/dictation/session/src/session_internal.h"
#include "Quendrile/dictation/session/undo_plans.h"
#include "Quendrile/dictation/values/app_context.h"
#include "core/unicode/white_space.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::dictation {

void DictationSession::recognise(std::vector<float> samples, float rms, Completion completion) {
  setState(State::processing());
  auto input = std::make_shared<RunInput>();
  input->samples = std::move(samples);
  input->rms = rms;
  input->language = language_;
  input->verbatim = isVerbatim(processing_);
  input->processing = processing_;
  input->generation = generation();
  input->completion = std::move(completion);
  dispatch::globalQueue(dispatch::QualityOfService::userInitiated)
      .async([weak = weak_from_this(), input] {
        auto self = weak.lock();
        if (!self) return;
        // Nothing the engines or the owner's hooks throw may escape onto the queue: an
        // unexpected failure ends the run like a failed recognition, retryable.
        try {
          self->run(input);
        } catch (const std::exception& error) {
          self->publishFailure(input, std::nullopt, error.what());
        } catch (...) {
          self->publishFailure(input, std::nullopt, "unknown error");
        }
      });
}

bool DictationSession::isStale(std::int64_t generation) const {
  std::lock_guard lock(generationMutex_);
  return generation != generation_;
}

void DictationSession::finishStale(const Completion& completion) {
  if (completion) dispatch::mainQueue().async(completion);
}

DictationSession::Hooks DictationSession::hooks() const {
  std::lock_guard lock(sharedMutex_);
  return Hooks{frontApp_,      startApp_,        streamer_,        polish_,
               expandSnippet_, classifyCommand_, replaceBackwards_};
}

void DictationSession::run(const std::shared_ptr<RunInput>& input) {
  const std::int64_t generation = input->generation;
  if (isStale(generation)) return finishStale(input->completion);

  // `end` has already stopped the pump and fed the stream every captured sample; stopping it
  // here again could stop the pump of a dictation begun after a cancel.
  Publication publication;
  const Hooks hooks = this->hooks();

  // Choose the text: the live stream's final text, else the local recogniser.
  std::string raw;
  std::string language = input->language;
  bool fromCloud = false;
  if (hooks.streamer) {
    auto final = hooks.streamer->finish(std::chrono::duration<double>(sttFinalTimeout).count());
    if (final && !unicode::is_blank(*final)) {
      publication.route = DictationRoute::cloud;
      raw = std::move(*final);
      fromCloud = true;
    } else {
      publication.route = DictationRoute::localFallback;
    }
  } else {
    publication.route = DictationRoute::local;
  }

  auto fail = [&](const std::exception& error) {
    publishFailure(input, publication.route, error.what());
  };

  if (!fromCloud) {
    CurrencyTest currency{[weak = weak_from_this(), generation] {
      auto self = weak.lock();
      return self && !self->isStale(generation);
    }};
    try {
      raw = recognizer_->transcribe(input->samples, input->language, input->rms, currency);
    } catch (const std::exception& error) {
      return fail(error);
    }
    language = recognizer_->resolvedLanguage().value_or(input->language);
  }
  if (isStale(generation)) return finishStale(input->completion);

  const std::string t(unicode::trim_white_space(raw));
  if (t.empty()) return publish(input, std::move(publication));  // idle

  // The spoken undo command.
  const CommandStep step = commandStep(hooks, t, language, input->verbatim);
  if (step.kind != CommandStepKind::dictate) {
    if (isStale(generation)) return finishStale(input->completion);
    publication.state = State::commandRefused(CommandRefusal::nothingToUndo);
    if (step.kind == CommandStepKind::undo && step.plan && hooks.replaceBackwards) {
      bool replaced = false;
      {
        // Checked under the lock cancel takes, right before keystrokes are sent.
        std::unique_lock lock(generationMutex_);
        if (generation != generation_) {
          lock.unlock();
          return finishStale(input->completion);
        }
      }
      replaced = hooks.replaceBackwards(*step.plan);
      if (replaced) {
        publication.dropLastInsertion = true;
        publication.state = State::commandRan(SpokenCommand::scratchThat);
      }
    }
    return publish(input, std::move(publication));
  }

  // Clean-up.
  std::string cleaned;
  try {
    cleaned = cleaner_->clean(t, language, input->verbatim);
  } catch (const std::exception& error) {
    return fail(error);
  }
  if (isStale(generation)) return finishStale(input->completion);
  if (unicode::is_blank(cleaned)) return publish(input, std::move(publication));  // idle

  // Snippet, else polish.
  std::string final = cleaned;
  bool snippetFired = false;
  if (hooks.expandSnippet) {
    auto expansion = hooks.expandSnippet(cleaned, language);
    if (expansion && !expansion->fired.empty()) {
      publication.snippetFired = expansion->fired;
      final = expansion->text;
      publication.polish = PolishOutcome::snippet;
      snippetFired = true;
    }
  }
  if (!snippetFired) {
    if (input->processing != ProcessingMode::polish) {
      publication.polish = PolishOutcome::notRequested;
    } else if (!hooks.polish) {
      publication.polish = PolishOutcome::degradedNoPath;
    } else {
      auto polished = hooks.polish(cleaned, language);
      if (!polished) {
        publication.polish = PolishOutcome::degradedFailed;
      } else if (unicode::is_blank(*polished)) {
        publication.polish = PolishOutcome::degradedBlank;
      } else {
        final = std::move(*polished);
        publication.polish = PolishOutcome::applied;
      }
    }
  }
  if (isStale(generation)) return finishStale(input->completion);

  // Insertion.
  const std::string app = hooks.frontApp ? hooks.frontApp() : std::string();
  publication.appSwitched = !hooks.startApp.empty() && hooks.startApp != app;
  {
    // The last check holds the lock cancel takes, so a cancel that came after the earlier
    // checks still keeps the text out of the application.
    std::unique_lock lock(generationMutex_);
    if (generation != generation_) {
      lock.unlock();
      return finishStale(input->completion);
    }
  }
  const InsertionOutcome outcome = insert_(final);
  const Instant at = now();

  if (final != cleaned) publication.edit = PolishEdit{cleaned, final, at, app, outcome};
  publication.insertion = InsertionRecord{final, at, app, outcome};
  if (!input->verbatim && !snippetFired) {
    if (t != final) publication.raw = t;
    if (cleaned != t) publication.cleanup = PolishEdit{t, cleaned, at, app, outcome};
  }
  publication.state = State::finished(final, outcome);
  publish(input, std::move(publication));
}

DictationSession::CommandStep DictationSession::commandStep(const Hooks& hooks,
                                                            const std::string& text,
                                                            const std::string& language,
                                                            bool verbatim) {
  if (!hooks.classifyCommand) return {};
  const std::string app = hooks.frontApp ? hooks.frontApp() : std::string();
  std::optional<InsertionRecord> record;
  {
    std::lock_guard lock(sharedMutex_);
    record = lastInsertion_;
  }
  std::optional<UndoPlan> plan;
  if (record) plan = scratchPlan(*record, now(), app);

  CommandRequest request;
  request.text = text;
  request.language = language;
  request.verbatim = verbatim;
  request.category = AppContext::category(app);
  request.hasUndoableInsertion = plan.has_value();

  const CommandRoute route = hooks.classifyCommand(request);
  switch (route.kind()) {
    case CommandRoute::Kind::dictate:
      return {};
    case CommandRoute::Kind::run:
      if (plan) return {CommandStepKind::undo, plan};
      return {CommandStepKind::refuse, std::nullopt};
    case CommandRoute::Kind::refuse:
      return {CommandStepKind::refuse, std::nullopt};
  }
  return {};
}

void DictationSession::publishFailure(const std::shared_ptr<RunInput>& input,
                                      std::optional<DictationRoute> route,
                                      const std::string& message) {
  Publication failure;
  failure.route = route;
  failure.state = State::failed(message);
  failure.retained = Retained{input->samples, input->rms, input->language, input->processing};
  publish(input, std::move(failure));
}

void DictationSession::publish(const std::shared_ptr<RunInput>& input, Publication publication) {
  auto shared = std::make_shared<Publication>(std::move(publication));
  dispatch::mainQueue().async([weak = weak_from_this(), input, shared] {
    auto self = weak.lock();
    if (!self) return;
    if (self->isStale(input->generation)) {
      if (input->completion) input->completion();
      return;
    }
    self->apply(*shared);
    if (input->completion) input->completion();
  });
}

void DictationSession::apply(Publication& publication) {
  if (publication.route) lastRoute_ = *publication.route;
  lastSnippetFired_ = std::move(publication.snippetFired);
  if (publication.appSwitched) lastAppSwitched_ = *publication.appSwitched;
  lastPolish_ = publication.polish;
  lastEdit_ = std::move(publication.edit);
  lastRaw_ = std::move(publication.raw);
  lastCleanup_ = std::move(publication.cleanup);
  if (publication.insertion) {
    setLastInsertion(std::move(publication.insertion));
  } else if (publication.dropLastInsertion) {
    setLastInsertion(std::nullopt);
  }
  retained_ = std::move(publication.retained);
  setState(std::move(publication.state));
}

}  // namespace quendrile::dictation
