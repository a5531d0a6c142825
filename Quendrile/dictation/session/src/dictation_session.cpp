/*
 * Runs a dictation from start to hand-over: begin checks permission, starts the capture and the
 * pump that feeds the live stream, and end stops both and passes the complete samples to
 * recognise. A timer on the main queue ends recordings that reach the limit. Each start, retry or
 * cancel calls advance, which gives the session a new generation and a new Standing, so an earlier
 * run is told apart from the present one. The undo methods work on the records of the last
 * insertion and keep them in step with the text in the application.
 */
#include "Quendrile/dictation/session/dictation_session.h"

#include <stdexcept>
#include <utility>

#include "Quendrile/dictation/session/src/session_internal.h"
#include "Quendrile/dictation/session/undo_plans.h"
#include "Quendrile/dictation/values/app_context.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::dictation {

std::string_view SessionState::word() const { return names::of(kind()); }

std::optional<std::string_view> SessionState::detailWord(bool appSwitched) const {
  switch (kind()) {
    case Kind::finished: {
      const auto& outcome = finishedPayload().outcome;
      // Only a copied outcome is renamed; a text that was inserted keeps its own word even if the
      // application changed.
      if (outcome.kind == InsertionOutcome::Kind::copied && appSwitched) return "app_changed";
      return names::of(outcome.kind);
    }
    case Kind::refused:
      return names::of(refusal().kind);
    case Kind::commandRan:
      return names::of(command());
    case Kind::commandRefused:
      return names::of(commandRefusal());
    case Kind::failed:
      if (failureReason().empty()) return std::nullopt;
      // This view points into the state's own string, so it is good only while this state exists
      // unchanged.
      return failureReason();
    default:
      return std::nullopt;
  }
}

std::shared_ptr<DictationSession> DictationSession::make(
    std::shared_ptr<SessionCapture> capture, std::shared_ptr<Recognizer> recognizer,
    std::shared_ptr<Cleaner> cleaner, Services services, InsertFunction insert,
    std::shared_ptr<const SharedDictationContext> context) {
  // The insert function and the context may be missing; the constructor supplies both.
  if (!capture || !recognizer || !cleaner || !services.secureField || !services.permissions ||
      !services.inserter) {
    throw std::invalid_argument("a dictation session needs its capture, engines and services");
  }
  // The session has to be owned by a shared_ptr, because the cap timer reaches it through
  // weak_from_this.
  return std::shared_ptr<DictationSession>(
      new DictationSession(std::move(capture), std::move(recognizer), std::move(cleaner),
                           std::move(services), std::move(insert), std::move(context)));
}

// The default insert function takes the inserter from services_, as the parameter has been moved
// from by then, so services_ must stay declared ahead of insert_. A missing context becomes an
// empty one, which lets the other methods take snapshots without a test.
DictationSession::DictationSession(std::shared_ptr<SessionCapture> capture,
                                   std::shared_ptr<Recognizer> recognizer,
                                   std::shared_ptr<Cleaner> cleaner, Services services,
                                   InsertFunction insert,
                                   std::shared_ptr<const SharedDictationContext> context)
    : capture_(std::move(capture)),
      recognizer_(std::move(recognizer)),
      cleaner_(std::move(cleaner)),
      services_(std::move(services)),
      insert_(insert ? std::move(insert)
                     : InsertFunction(
                           [inserter = services_.inserter](const std::string& text,
                                                           const platform::InsertionGate& gate) {
                             return inserter->insert(text, gate);
                           })),
      context_(context ? std::move(context) : std::make_shared<const SharedDictationContext>()),
      pumpQueue_(std::make_unique<dispatch::SerialQueue>(
          pumpQueueLabel, dispatch::QualityOfService::userInitiated)),
      pumpState_(std::make_shared<PumpState>()),
      standing_(std::make_shared<Standing>(0)),
      turns_(std::make_shared<InsertionTurns>()) {
  pumpState_->capture = capture_;
  capture_->setInputDeviceUID(inputDeviceUID_);
  capture_->setInputDeviceFallbacks(inputDeviceFallbacks_);
}

// The timers are cancelled first so that no new tick is queued while the pump queue winds down.
// pumpState_ is destroyed only after this body, so a last tick still finds its state.
DictationSession::~DictationSession() {
  {
    std::lock_guard lock(pumpMutex_);
    if (pump_) pump_->cancel();
  }
  if (capTimer_) capTimer_->cancel();
  // The pump queue finishes a tick under way before it goes.
  pumpQueue_.reset();
}

// --- Settings ---

void DictationSession::setOnStateChange(std::function<void(const State&)> callback) {
  onStateChange_ = std::move(callback);
}
void DictationSession::setOnCapWarning(std::function<void()> callback) {
  onCapWarning_ = std::move(callback);
}
void DictationSession::setOnEarlierResult(std::function<void(const State&)> callback) {
  onEarlierResult_ = std::move(callback);
}
void DictationSession::setOnBusy(std::function<void()> callback) { onBusy_ = std::move(callback); }
void DictationSession::setInputDeviceUID(std::string uid) {
  inputDeviceUID_ = std::move(uid);
  capture_->setInputDeviceUID(inputDeviceUID_);
}
void DictationSession::setInputDeviceFallbacks(std::vector<std::string> uids) {
  inputDeviceFallbacks_ = std::move(uids);
  capture_->setInputDeviceFallbacks(inputDeviceFallbacks_);
}
void DictationSession::updateHooks(const std::function<void(Hooks&)>& change) {
  // Declared outside the lambda so that the replaced hooks are destroyed after with has returned,
  // not inside it.
  Hooks previous;
  hooks_.with([&](Hooks& present) {
    // The change works on a copy: if it throws, the present hooks are untouched.
    Hooks next = present;
    change(next);
    previous = std::exchange(present, std::move(next));
  });
}

std::int64_t DictationSession::generation() const {
  std::lock_guard lock(generationMutex_);
  return generation_;
}

bool DictationSession::recognising() const {
  // Processing has two parts, and only the first counts here: once `heard` is set the speech is
  // recognised and begin may start the next dictation.
  return state_.is(State::Kind::processing) && !standing_->heard.load();
}

// Makes what follows a new session. The old Standing is replaced and not reset, so a run that
// still holds it keeps its own flags and turn.
void DictationSession::advance() {
  std::lock_guard lock(generationMutex_);
  ++generation_;
  standing_ = std::make_shared<Standing>(generation_);
}

std::shared_ptr<SttStreaming> DictationSession::streamer() const {
  return hooks_.with([](const Hooks& hooks) { return hooks.streamer; });
}

float DictationSession::audioLevel() const { return capture_->level(); }

bool DictationSession::isPumping() const {
  std::lock_guard lock(pumpMutex_);
  return pump_ != nullptr;
}

// --- State ---

void DictationSession::setState(State state) {
  // An equal state is not reported again, so cancelling an idle session stays silent.
  if (state == state_) return;
  state_ = std::move(state);
  if (onStateChange_) {
    auto callback = onStateChange_;  // the owner may replace the callback from inside it
    callback(state_);
  }
}

// The same clock that the cap timer hands to checkLimit, so start time and tick can be subtracted.
Instant DictationSession::now() const { return dispatch::mainQueue().clock().uptime(); }

// --- Lifecycle ---

void DictationSession::begin() {
  // A result on show gives way to the next dictation, and so does a dictation whose speech has
  // been recognised: its run inserts the text beside the new one. One whose speech is still
  // being recognised holds the recogniser, so nothing starts; the owner says so.
  if (state_.is(State::Kind::listening)) return;
  if (recognising()) {
    if (onBusy_) onBusy_();
    return;
  }

  // Secure field and microphone are checked before anything is captured or changed. A refused
  // start therefore leaves the retained samples alone, and retryLast can still use them after
  // acknowledge.
  auto verdict = services_.secureField->current();
  if (verdict.isSecure()) {
    setState(State::refused(Refusal::secureField(verdict.reason)));
    return;
  }
  if (services_.permissions->microphone() != platform::MicrophoneAuthorization::authorized) {
    setState(State::refused(Refusal::microphoneNotAuthorized()));
    return;
  }

  // From here on the earlier dictation is given up: even if the capture fails to start, its
  // samples can no longer be retried.
  advance();
  lastPolish_ = PolishOutcome::notRequested;
  lastWasCapped_ = false;
  warnedAboutCap_ = false;
  retained_.reset();

  try {
    capture_->start();
  } catch (const std::exception& error) {
    setState(State::failed(error.what()));
    return;
  }

  startPump();

  startedAt_ = now();
  const std::shared_ptr<const DictationContext> context = context_->snapshot();
  std::string startApp = context->frontApp.current();
  std::optional<std::uint64_t> startWindow = context->frontApp.focusedWindow();
  {
    // Both values were looked up beforehand, so the lock covers just the two assignments.
    std::lock_guard lock(sharedMutex_);
    startApp_ = startApp;
    startWindow_ = startWindow;
  }
  // An empty name means the front application is not known, and then there is no target to show.
  if (!startApp.empty()) {
    lastTarget_ = Target{startApp, context->frontApp.displayName(startApp)};
  } else {
    lastTarget_.reset();
  }
  lastAppSwitched_ = false;

  // Set after the start time and the target, so the owner's callback finds the values of this
  // dictation. The cap timer follows because checkLimit ignores every other state.
  setState(State::listening());
  startCapTimer();
}

void DictationSession::startPump() {
  auto streamer = this->streamer();
  // The pump feeds only the streamer of this dictation: one the owner has since removed
  // must not receive its audio.
  pumpQueue_->sync([state = pumpState_, streamer] {
    state->cursor = 0;
    state->streamer = streamer;
  });
  // Without a streamer there is no timer: the audio waits in the capture until end collects it.
  if (!streamer) return;
  streamer->begin(language_, context_->snapshot()->vocabulary);
  // The ticks run on the pump queue, the same serial queue the sync calls use, so the cursor and
  // streamer in the pump state are never touched by two threads at once.
  auto timer = std::make_unique<dispatch::RepeatingTimer>(
      *pumpQueue_, std::chrono::duration_cast<dispatch::Duration>(sttPumpInterval),
      std::chrono::duration_cast<dispatch::Duration>(sttPumpInterval), dispatch::Duration::zero(),
      [weakState = std::weak_ptr<PumpState>(pumpState_)] {
        // The timer does not keep the pump state alive; a tick that comes after it is gone does
        // nothing.
        if (auto state = weakState.lock()) state->feedNewSamples();
      });
  std::lock_guard lock(pumpMutex_);
  if (pump_) pump_->cancel();
  pump_ = std::move(timer);
  pump_->start();
}

void DictationSession::cancelPumpTimer() {
  std::unique_ptr<dispatch::RepeatingTimer> timer;
  {
    std::lock_guard lock(pumpMutex_);
    // Taking the timer out under the lock makes isPumping false at once and leaves the cancelling
    // to be done without the lock.
    timer = std::move(pump_);
  }
  if (timer) timer->cancel();
}

void DictationSession::stopPump() {
  cancelPumpTimer();
  // The last feed runs on the pump queue itself, after any tick under way, so every sample
  // reaches the streamer once and in order.
  if (!this->streamer()) return;
  pumpQueue_->sync([state = pumpState_] { state->feedNewSamples(); });
}

// Closes the stream the pump was feeding and the one in the hooks, which differ when the owner
// swapped streamers during the dictation. If A was begun and B set since, both are cancelled; if A
// is still set, it is cancelled once.
void DictationSession::cancelStreams() {
  std::shared_ptr<SttStreaming> begun;
  pumpQueue_->sync(
      [state = pumpState_, &begun] { begun = std::exchange(state->streamer, nullptr); });
  auto current = streamer();
  if (current) current->cancel();
  if (begun && begun != current) begun->cancel();
}

void DictationSession::startCapTimer() {
  dropCapTimer();
  auto& main = dispatch::mainQueue();
  // The limit is looked at once a second, so a recording can run about a second past it.
  capTimer_ = std::make_unique<dispatch::RepeatingTimer>(
      main, std::chrono::seconds(1), std::chrono::seconds(1), dispatch::Duration::zero(),
      [weak = weak_from_this(), &main] {
        if (auto self = weak.lock()) self->checkLimit(main.clock().uptime());
      });
  capTimer_->start();
}

void DictationSession::dropCapTimer() {
  if (!capTimer_) return;
  capTimer_->cancel();
  capTimer_.reset();
}

// Judges the running time and acts on it. If the maximum were 300 seconds and the warning 30, a
// tick at 269 would answer fine, one at 270 warn, and one at 300 would end the dictation and
// answer stop.
SessionLimits::Verdict DictationSession::checkLimit(Instant now) {
  using SessionLimits::Verdict;
  if (!state_.is(State::Kind::listening) || !startedAt_) return Verdict::fine;
  const double elapsed = dispatch::toSeconds(now - *startedAt_);
  if (elapsed >= SessionLimits::maxSeconds) {
    // Set before end, so it already holds when the state change that end causes reaches the owner.
    lastWasCapped_ = true;
    end();
    return Verdict::stop;
  }
  if (elapsed >= SessionLimits::maxSeconds - SessionLimits::warnBeforeSeconds) {
    // The owner is warned once per dictation, though the verdict stays warn on every later tick.
    if (!warnedAboutCap_) {
      warnedAboutCap_ = true;
      if (onCapWarning_) onCapWarning_();
    }
    return Verdict::warn;
  }
  return Verdict::fine;
}

// Takes the session from listening to recognition. In any other state it returns at once without
// calling the completion, so a second end has no effect.
void DictationSession::end(Completion completion) {
  if (!state_.is(State::Kind::listening)) return;
  dropCapTimer();
  // Read before the stop, since the value covers the samples the capture is about to give up.
  const float rms = capture_->sessionRms();
  // The capture hands its samples over and forgets them when it stops, and the microphone may
  // deliver a last buffer up to that moment: the pump's final feed takes what the stream has
  // not seen from the complete list the capture answers.
  cancelPumpTimer();
  std::vector<float> samples;
  try {
    samples = capture_->stop();
  } catch (const std::exception& error) {
    // No pipeline follows, so the open stream ends here.
    cancelStreams();
    // The state changes first, so the completion already finds the session failed.
    setState(State::failed(error.what()));
    if (completion) completion();
    return;
  }
  // The focused field is looked up while the speech is recognised.
  services_.inserter->prepare();
  std::shared_ptr<SttStreaming> begun;
  // sync waits for the block, which is why it may borrow the local samples and `begun` by
  // reference. Detaching the streamer here keeps later pump work from feeding a stream the run is
  // finishing.
  pumpQueue_->sync([state = pumpState_, &samples, &begun] {
    state->feedRest(samples);
    begun = std::exchange(state->streamer, nullptr);
  });
  // The run finishes the session's streamer; a stream the owner replaced or removed while the
  // user spoke is closed here.
  if (begun && begun != streamer()) begun->cancel();
  // The samples may be moved only now, after the final feed has read them.
  recognise(std::move(samples), rms, std::move(completion));
}

// Abandons the recording, the recognition and the streams from whatever state the session is in,
// and forgets everything that could be retried or undone.
void DictationSession::cancel() {
  capture_->discard();
  recognizer_->cancelCurrent();
  stopPump();
  cancelStreams();
  // A run that no longer counts waits for nothing and keeps no later run from inserting.
  standing_->cancelled = true;
  // A negative turn means the run holds none. Flag and turn must be dealt with before advance,
  // which puts a new Standing in place; afterwards they would be set on the wrong one.
  if (const std::int64_t turn = standing_->turn; turn >= 0) turns_->release(turn);
  advance();
  dropCapTimer();
  retained_.reset();
  // With these records gone, an insertion made before the cancel can no longer be undone or
  // corrected.
  lastEdit_.reset();
  lastCleanup_.reset();
  lastRaw_.reset();
  setLastInsertion(std::nullopt);
  setState(State::idle());
}

void DictationSession::close() {
  // Set ahead of cancel, so it already holds during the state change cancel may report.
  closed_ = true;
  cancel();
}

void DictationSession::acknowledge() {
  if (state_.isEndState()) setState(State::idle());
}

// Recognises the retained samples of an earlier dictation again as a new session. Answers false,
// and keeps the samples, while the session is neither failed nor idle.
bool DictationSession::retryLast(Completion completion) {
  if (!retained_) return false;
  if (!state_.is(State::Kind::failed) && !state_.is(State::Kind::idle)) return false;
  Retained retained = std::move(*retained_);
  retained_.reset();
  advance();
  // The retry takes the language and processing stored with the samples, in place of those set
  // since.
  language_ = retained.language;
  processing_ = retained.processing;
  setState(State::processing());
  recognise(std::move(retained.samples), retained.rms, std::move(completion));
  return true;
}

// --- Undo ---

void DictationSession::setLastInsertion(std::optional<InsertionRecord> record) {
  std::lock_guard lock(sharedMutex_);
  lastInsertion_ = std::move(record);
}

std::string DictationSession::front() const { return context_->snapshot()->frontApp.current(); }

DictationSession::ReplaceFunction DictationSession::replaceOrDefault(
    ReplaceFunction replace) const {
  if (replace) return replace;
  return [inserter = services_.inserter](const UndoPlan& plan) {
    return inserter->replaceBackwards(plan.deleteCount, plan.insert);
  };
}

// Only the text of the record changes. Its time, application and outcome stay, so a later
// correction is still judged from the original insertion.
void DictationSession::noteReplaced(const std::string& text) {
  if (!lastInsertion_) return;
  InsertionRecord record = *lastInsertion_;
  record.text = text;
  setLastInsertion(std::move(record));
}

bool DictationSession::canUndoPolish(std::optional<Instant> when) {
  if (!lastEdit_) return false;
  return undoPlan(*lastEdit_, when.value_or(now()), front()).has_value();
}

// Puts back the text from before the last edit. The record is dropped only after the replacement
// succeeded, so a failed attempt can be repeated while the plan still holds.
bool DictationSession::undoPolish(std::optional<Instant> when, ReplaceFunction replace) {
  if (!lastEdit_) return false;
  auto plan = undoPlan(*lastEdit_, when.value_or(now()), front());
  if (!plan) return false;
  if (!replaceOrDefault(std::move(replace))(*plan)) return false;
  lastEdit_.reset();
  noteReplaced(plan->insert);
  return true;
}

// Follows the order of undoCleanup: while an edit is on record, it alone decides the answer.
bool DictationSession::canUndoCleanup(std::optional<Instant> when) {
  if (lastEdit_) return canUndoPolish(when);
  if (!lastCleanup_) return false;
  return undoPlan(*lastCleanup_, when.value_or(now()), front()).has_value();
}

bool DictationSession::undoCleanup(std::optional<Instant> when, ReplaceFunction replace) {
  // Undo goes back one layer at a time: the first call reverts the edit and leaves lastCleanup_ in
  // place, a second one can then revert the clean-up.
  if (lastEdit_) return undoPolish(when, std::move(replace));
  if (!lastCleanup_) return false;
  auto plan = undoPlan(*lastCleanup_, when.value_or(now()), front());
  if (!plan) return false;
  if (!replaceOrDefault(std::move(replace))(*plan)) return false;
  lastCleanup_.reset();
  noteReplaced(plan->insert);
  return true;
}

bool DictationSession::replaceLastInsertion(const std::string& corrected,
                                            std::optional<Instant> when, ReplaceFunction replace) {
  if (!lastInsertion_) return false;
  const InsertionRecord record = *lastInsertion_;
  if (corrected.empty() || corrected == record.text) return false;
  // Checked against the time and front application of this moment, because the replacement deletes
  // backwards in whatever is in front.
  if (!InsertionGuards::pass(when.value_or(now()), record.at, front(), record.app,
                             record.outcome)) {
    return false;
  }
  // Deletion counts graphemes, not bytes: replacing "café" deletes 4, although it takes 5 bytes in
  // UTF-8.
  UndoPlan plan{graphemeCount(record.text), corrected};
  if (!replaceOrDefault(std::move(replace))(plan)) return false;
  // Both records describe text that has just been replaced; undoing from them would delete the
  // wrong number of characters.
  lastEdit_.reset();
  lastCleanup_.reset();
  noteReplaced(corrected);
  return true;
}

}  // namespace quendrile::dictation
