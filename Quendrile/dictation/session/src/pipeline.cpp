// The pipeline of one utterance: recognition (cloud text or local recogniser), the spoken
// undo command, clean-up, snippet, polish, insertion and the single publication of the result.
#include <stdexcept>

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
  input->standing = standing_;
  input->turns = turns_;
  input->turn = turns_->take();
  standing_->turn = input->turn;
  input->context = context_->snapshot();
  input->completion = std::move(completion);
  dispatch::globalQueue(dispatch::QualityOfService::userInitiated)
      .async([weak = weak_from_this(), input] {
        auto self = weak.lock();
        if (self) {
          // Nothing the engines or the owner's hooks throw may escape onto the queue: an
          // unexpected failure ends the run like a failed recognition, retryable.
          try {
            self->run(input);
          } catch (const std::exception& error) {
            self->publishFailure(input, std::nullopt, error);
          } catch (...) {
            self->publishFailure(input, std::nullopt, std::runtime_error("unknown error"));
          }
        }
        // The next run may insert now: this one's text is in (or never will be).
        input->turns->release(input->turn);
      });
}

bool DictationSession::isStale(const Standing& standing) const {
  return standing.cancelled.load() || closed_.load();
}

void DictationSession::finishStale(const Completion& completion) {
  if (completion) dispatch::mainQueue().async(completion);
}

DictationSession::RunHooks DictationSession::runHooks() const {
  const Hooks owner = hooks();
  RunHooks run;
  run.frontApp = [context = context_] { return context->snapshot()->frontApp.current(); };
  run.frontWindow = [context = context_] { return context->snapshot()->frontApp.focusedWindow(); };
  {
    std::lock_guard lock(sharedMutex_);
    run.startApp = startApp_;
    run.startWindow = startWindow_;
  }
  run.streamer = owner.streamer;
  run.polish = owner.polish;
  run.expandSnippet = owner.expandSnippet;
  run.classifyCommand = owner.classifyCommand;
  run.replaceBackwards = replaceOrDefault(owner.replaceBackwards);
  return run;
}

void DictationSession::run(const std::shared_ptr<RunInput>& input) {
  const Standing& standing = *input->standing;
  if (isStale(standing)) return finishStale(input->completion);

  // `end` has already stopped the pump and fed the stream every captured sample; stopping it
  // here again could stop the pump of a dictation begun after a cancel.
  Publication publication;
  const RunHooks hooks = runHooks();
  auto fail = [&](const std::exception& error) { publishFailure(input, publication.route, error); };

  std::optional<std::string> raw = streamedText(hooks, publication);
  std::string language = input->language;
  if (!raw) {
    try {
      raw = recognisedText(*input);
    } catch (const std::exception& error) {
      return fail(error);
    }
    language = recognizer_->resolvedLanguage().value_or(input->language);
  }
  // The recogniser is free: the next dictation may begin while this one goes on.
  input->standing->heard = true;
  if (isStale(standing)) return finishStale(input->completion);

  Texts texts;
  texts.heard = std::string(unicode::trim_white_space(*raw));
  if (texts.heard.empty()) return publish(input, std::move(publication));  // idle

  const CommandStep step = commandStep(hooks, texts.heard, language, input->verbatim);
  if (step.kind != CommandStepKind::dictate) {
    return runCommand(input, hooks, step, std::move(publication));
  }

  try {
    texts.cleaned = cleaner_->clean(texts.heard, language, input->verbatim);
  } catch (const std::exception& error) {
    return fail(error);
  }
  if (isStale(standing)) return finishStale(input->completion);
  if (unicode::is_blank(texts.cleaned)) return publish(input, std::move(publication));  // idle

  texts.final = expandOrPolish(*input, hooks, texts.cleaned, language, publication);
  if (isStale(standing)) return finishStale(input->completion);

  insertAndPublish(input, hooks, texts, std::move(publication));
}

std::optional<std::string> DictationSession::streamedText(const RunHooks& hooks,
                                                          Publication& publication) {
  if (!hooks.streamer) {
    publication.route = DictationRoute::local;
    return std::nullopt;
  }
  auto final = hooks.streamer->finish(std::chrono::duration<double>(sttFinalTimeout).count());
  if (final && !unicode::is_blank(*final)) {
    publication.route = DictationRoute::cloud;
    return final;
  }
  publication.route = DictationRoute::localFallback;
  return std::nullopt;
}

std::string DictationSession::recognisedText(const RunInput& input) {
  // The recogniser asks between its steps whether the run is still current.
  CurrencyTest currency{[weak = weak_from_this(), standing = input.standing] {
    auto self = weak.lock();
    return self && !self->isStale(*standing);
  }};
  return recognizer_->transcribe(input.samples, input.language, input.rms, currency,
                                 input.context->vocabulary);
}

void DictationSession::runCommand(const std::shared_ptr<RunInput>& input, const RunHooks& hooks,
                                  const CommandStep& step, Publication publication) {
  // Keystrokes of an earlier dictation go first; then the last check before these are sent
  // (see generationMutex_ for what it guarantees).
  input->turns->await(input->turn);
  if (isStale(*input->standing)) return finishStale(input->completion);
  publication.state = State::commandRefused(CommandRefusal::nothingToUndo);
  if (step.kind == CommandStepKind::undo && step.plan && hooks.replaceBackwards) {
    if (hooks.replaceBackwards(*step.plan)) {
      publication.dropLastInsertion = true;
      publication.state = State::commandRan(SpokenCommand::scratchThat);
    }
  }
  publish(input, std::move(publication));
}

std::string DictationSession::expandOrPolish(const RunInput& input, const RunHooks& hooks,
                                             const std::string& cleaned,
                                             const std::string& language,
                                             Publication& publication) {
  if (hooks.expandSnippet) {
    auto expansion = hooks.expandSnippet(cleaned, language);
    if (expansion && !expansion->fired.empty()) {
      publication.snippetFired = expansion->fired;
      publication.polish = PolishOutcome::snippet;
      return expansion->text;
    }
  }
  if (input.processing != ProcessingMode::polish) {
    publication.polish = PolishOutcome::notRequested;
    return cleaned;
  }
  if (!hooks.polish) {
    publication.polish = PolishOutcome::degradedNoPath;
    return cleaned;
  }
  auto polished = hooks.polish(cleaned, language);
  if (!polished) {
    publication.polish = PolishOutcome::degradedFailed;
    return cleaned;
  }
  if (unicode::is_blank(*polished)) {
    publication.polish = PolishOutcome::degradedBlank;
    return cleaned;
  }
  publication.polish = PolishOutcome::applied;
  return std::move(*polished);
}

void DictationSession::insertAndPublish(const std::shared_ptr<RunInput>& input,
                                        const RunHooks& hooks, const Texts& texts,
                                        Publication publication) {
  // An earlier dictation's text goes in first.
  input->turns->await(input->turn);
  const std::string app = hooks.frontApp ? hooks.frontApp() : std::string();
  // The last check, right before the text leaves; see generationMutex_ for what it guarantees.
  if (isStale(*input->standing)) return finishStale(input->completion);
  // The one check of where the text goes. The insertion asks it after its last wait, right
  // before it writes into a field or types the paste keystroke: the text lands only in the
  // application and window that were in front when the dictation began. Once either has
  // changed, the text is left on the clipboard and the status says why.
  bool switched = false;  // the gate is asked on this thread, inside the insertion
  const platform::InsertionGate stillInFront = [&hooks, &switched] {
    bool same = hooks.startApp.empty() || (hooks.frontApp && hooks.frontApp() == hooks.startApp);
    if (same && hooks.startWindow) {
      same = hooks.frontWindow && hooks.frontWindow() == hooks.startWindow;
    }
    if (!same) switched = true;
    return same;
  };
  const InsertionOutcome outcome = insert_(texts.final, stillInFront);
  publication.appSwitched = switched && outcome.kind == InsertionOutcome::Kind::copied;
  const Instant at = now();

  if (texts.final != texts.cleaned) {
    publication.edit = PolishEdit{texts.cleaned, texts.final, at, app, outcome};
  }
  publication.insertion = InsertionRecord{texts.final, at, app, outcome};
  if (!input->verbatim && publication.polish != PolishOutcome::snippet) {
    if (texts.heard != texts.final) publication.raw = texts.heard;
    if (texts.cleaned != texts.heard) {
      publication.cleanup = PolishEdit{texts.heard, texts.cleaned, at, app, outcome};
    }
  }
  publication.state = State::finished(texts.final, outcome);
  publish(input, std::move(publication));
}

DictationSession::CommandStep DictationSession::commandStep(const RunHooks& hooks,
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
  request.category = context_->snapshot()->appContext.category(app);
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
                                      const std::exception& error) {
  // A recogniser's failure may carry a word for why, which the owner words for the user.
  const auto* recognizer = dynamic_cast<const RecognizerFailure*>(&error);
  Publication failure;
  failure.route = route;
  failure.state = State::failed(error.what(), recognizer ? recognizer->reason() : std::string());
  failure.retained = Retained{input->samples, input->rms, input->language, input->processing};
  publish(input, std::move(failure));
}

void DictationSession::publish(const std::shared_ptr<RunInput>& input, Publication publication) {
  auto shared = std::make_shared<Publication>(std::move(publication));
  dispatch::mainQueue().async([weak = weak_from_this(), input, shared] {
    auto self = weak.lock();
    if (!self) return;
    if (self->isStale(*input->standing)) {
      if (input->completion) input->completion();
      return;
    }
    if (input->standing == self->standing_) {
      self->apply(*shared);
    } else {
      // A newer dictation began while this one went on: the state is that one's.
      self->applyRecords(*shared);
      if (self->onEarlierResult_) {
        auto callback = self->onEarlierResult_;
        callback(shared->state);
      }
    }
    if (input->completion) input->completion();
  });
}

void DictationSession::apply(Publication& publication) {
  applyRecords(publication);
  retained_ = std::move(publication.retained);
  setState(std::move(publication.state));
}

void DictationSession::applyRecords(Publication& publication) {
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
}

}  // namespace quendrile::dictation
