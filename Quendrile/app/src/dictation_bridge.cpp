/*
 * Joins the interface's channel to dictation, recordings and models. Calls come in through
 * handle(), which looks up the method in a table and lets it answer; news goes out through
 * sendEvent(). handleState() turns each session state into an event, shortcut and timing updates,
 * a cue and a desktop notice, in that order. handle(), emitCapture(), cancelRecordingWork() and
 * shutdown() assert that they run on the main thread. Callbacks hold the bridge weakly, so it can
 * go while they are still registered.
 */
#include "Quendrile/app/dictation_bridge.h"

#include <cassert>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "Quendrile/app/channel_methods.h"
#include "Quendrile/app/qwen_models.h"
#include "Quendrile/app/recording_jobs.h"
#include "Quendrile/dictation/engines/model_catalog.h"
#include "core/names/names.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

using channel::Value;
using dictation::SessionState;

// Fills in the ports that have a default and throws std::invalid_argument if one without a default
// is missing. start() is called here, not in the constructor, because weak_from_this() works only
// once a shared pointer owns the bridge.
std::shared_ptr<DictationBridge> DictationBridge::make(channel::MessengerEnd& messenger,
                                                       BridgePorts ports) {
  if (!ports.engines) ports.engines = std::make_shared<WhisperOnlyEngines>();
  if (!ports.qwenModels) ports.qwenModels = InstallerQwenModels::offline();
  if (!ports.modelPath) {
    ports.modelPath = [](const std::string& language) {
      return dictation::ModelCatalog::path(language);
    };
  }
  if (!ports.media) ports.media = platform::media::makeMediaFiles();
  // The shell is tested for null before complete() is called on it, so keep that order.
  if (!ports.makeSession || !ports.makeCapture || !ports.makePlayer || !ports.transcriber ||
      !ports.diarizer || !ports.shortcuts || !ports.cues || !ports.activation || !ports.shell ||
      !ports.shell->complete()) {
    throw std::invalid_argument("DictationBridge needs every port it is built over");
  }
  std::shared_ptr<DictationBridge> bridge(new DictationBridge(messenger, std::move(ports)));
  bridge->start();
  return bridge;
}

// The engine reads ports_.engines, not the moved-from parameter, so ports_ must stay declared
// ahead of engine_.
DictationBridge::DictationBridge(channel::MessengerEnd& messenger, BridgePorts ports)
    : ports_(std::move(ports)),
      engine_(modelQueueLabel, ports_.engines),
      channel_(messenger, channelName) {
  recordingTranscriber = ports_.transcriber;
  recordingDiarizer = ports_.diarizer;
}

DictationBridge::~DictationBridge() = default;

void DictationBridge::start() {
  std::weak_ptr<DictationBridge> weak = weak_from_this();
  channel_.setMethodCallHandler([weak](const channel::MethodCall& call, channel::Result result) {
    if (auto bridge = weak.lock()) bridge->handle(call, std::move(result));
    // Once the bridge is gone the call is dropped and never answered.
  });
  ports_.activation->observe([weak] {
    if (auto bridge = weak.lock()) bridge->sendEvent("cameBack");
  });
}

void DictationBridge::handle(const channel::MethodCall& call, channel::Result result) {
  assert(dispatch::isMainThread());
  const ChannelMethod* method = findChannelMethod(call.method);
  if (!method) return result(channel::Reply::notImplemented());
  // The method takes over result and with it the duty to answer the call.
  method->run(*this, ChannelArguments(call.arguments), std::move(result));
}

void DictationBridge::sendEvent(const std::string& name, Value arguments) {
  channel_.invokeMethod(name, std::move(arguments));
}

void DictationBridge::sendEvent(const std::string& name, Value arguments,
                                channel::ReplyCallback onReply) {
  channel_.invokeMethod(name, std::move(arguments), std::move(onReply));
}

void DictationBridge::log(const std::string& line) const {
  if (ports_.shell->log) return ports_.shell->log(line);
  std::fprintf(stderr, "quendrile: %s\n", line.c_str());
}

// Stops transcription and model work, then a diarisation if one is running.
void DictationBridge::yieldRecordingWork() {
  cancelRecordingWork();
  if (recordingDiarizer->isBusy()) recordingDiarizer->cancelActive();
}

// The checks run in order: an install under way hides everything else, then a ready model, and a
// folder that is present but not ready reads as "invalid".
Value DictationBridge::asrStatus() const {
  const auto& qwen = *ports_.qwenModels;
  std::string state;
  if (qwen.isInstalling()) {
    state = "installing";
  } else if (qwen.quickReady()) {
    state = "ready";
  } else {
    state = qwen.folderExists() ? "invalid" : "absent";
  }
  // A build that cannot run the helper says so whatever else went wrong with the engine.
  const std::optional<std::string> unavailable = ports_.engines->qwenUnavailableProblem();
  const std::optional<std::string>& problem = unavailable ? unavailable : engine_.qwenProblem;
  // supported can be false without an unavailable problem, when qwenCanRun() says no; problem then
  // shows the engine's own one, or null.
  return Value::map({
      {"supported", !unavailable && ports_.engines->qwenCanRun()},
      {"selected", std::string(names::of(settings_.localAsrEngine))},
      {"qwenModelState", state},
      {"qwenModelBytes", qwen.catalog().totalBytes()},
      {"qwenModelVersion", qwen.catalog().revision()},
      {"cloudSttSuppressed", settings_.localAsrEngine == LocalAsrEngine::qwen},
      {"problem", problem ? Value(*problem) : Value()},
  });
}

// Builds the map sent with a "state" event. Keys that do not apply are left out instead of sent as
// null, and a finished state without a session carries just state, text and outcome.
Value DictationBridge::encode(const State& state) const {
  Value::Map out{{"state", std::string(state.word())}};
  switch (state.kind()) {
    case SessionState::Kind::finished: {
      out["text"] = state.finishedPayload().text;
      // The word is dereferenced unchecked, so a finished state must have a detail word; the same
      // holds for refused below.
      out["outcome"] =
          std::string(*state.detailWord(session != nullptr && session->lastAppSwitched()));
      if (session) {
        out["polish"] = names::of(session->lastPolish());
        if (!session->lastSnippetFired().empty()) {
          Value::List fired;
          for (std::int64_t id : session->lastSnippetFired()) fired.emplace_back(id);
          out["snippetFired"] = std::move(fired);
        }
        out["route"] = names::of(session->lastRoute());
        out["undoable"] = session->lastEdit().has_value();
        if (session->lastRaw()) out["raw"] = *session->lastRaw();
        out["capped"] = session->lastWasCapped();
      }
      break;
    }
    case SessionState::Kind::refused:
      out["reason"] = std::string(*state.detailWord(false));
      break;
    case SessionState::Kind::failed:
      out["message"] = state.failureMessage();
      if (!state.failureReason().empty()) out["reason"] = state.failureReason();
      out["canRetry"] = session != nullptr && session->canRetry();
      break;
    case SessionState::Kind::commandRan:
      out["command"] = names::of(state.command());
      break;
    case SessionState::Kind::commandRefused:
      out["reason"] = names::of(state.commandRefusal());
      break;
    default:
      break;
  }
  return Value(std::move(out));
}

std::optional<std::string> DictationBridge::detail(const State& state) {
  if (auto word = state.detailWord(false)) return std::string(*word);
  return std::nullopt;
}

void DictationBridge::handleState(const State& state) {
  sendEvent("state", encode(state));

  // The old kind is kept because the cue further down depends on the change, not just on the new
  // state.
  const State::Kind previous = std::exchange(liveState_, state.kind());
  auto& shortcuts = *ports_.shortcuts;
  if (shortcuts.dictationRegistered()) shortcuts.publishSessionLive(isDictating());

  if (state.is(SessionState::Kind::finished) && !state.finishedPayload().text.empty()) {
    lastTranscription_ = state.finishedPayload().text;
  }

  // Listening at 100.0 s and processing at 104.5 s give a span of 4.5 s. A second processing state
  // at 104.9 s keeps the first end. Any other state clears both times and resets the press.
  if (state.is(SessionState::Kind::listening)) {
    listeningBegan = dispatch::mainQueue().clock().uptimeSeconds();
    listeningEnded.reset();
  } else if (state.is(SessionState::Kind::processing)) {
    if (!listeningEnded) listeningEnded = dispatch::mainQueue().clock().uptimeSeconds();
  } else {
    listeningBegan.reset();
    listeningEnded.reset();
    shortcuts.resetPress();
  }

  // Read before the flag is cleared, since the idle branch and the cue choice both need the
  // earlier value.
  const bool wasCancelling = cancelling_;
  const bool idle = state.is(SessionState::Kind::idle);
  if (idle) cancelling_ = false;

  // An idle state that ends a cancel gets its own notice, then a state change without a detail
  // word, and returns before a cue is chosen.
  if (idle && wasCancelling) {
    if (desktop_.voiceBarCancelled) desktop_.voiceBarCancelled();
    if (desktop_.onStateChange) desktop_.onStateChange(std::string(liveWord()), std::nullopt);
    return;
  }

  // shutDown_ is set first in shutdown(), so a state reported while the session is being closed
  // stays silent.
  if (auto cue = ports_.cues->select(names::of(previous), state, wasCancelling);
      cue && !shutDown_) {
    ports_.cues->play(*cue);
  }
  std::optional<std::string> word;
  if (auto found = state.detailWord(session != nullptr && session->lastAppSwitched())) {
    word = std::string(*found);
  }
  if (desktop_.onStateChange) desktop_.onStateChange(std::string(liveWord()), word);
}

// Reports a result that is not the live state. The live state is sent again straight after it, so
// the interface ends on what is happening now, and liveState_ and the listening times are left
// alone.
void DictationBridge::handleEarlierResult(const State& state) {
  sendEvent("state", encode(state));
  if (session) sendEvent("state", encode(session->state()));
  if (state.is(SessionState::Kind::finished) && !state.finishedPayload().text.empty()) {
    lastTranscription_ = state.finishedPayload().text;
  }
  // The previous state is given as "processing" because liveState_ belongs to another dictation.
  if (auto cue = ports_.cues->select("processing", state, false)) ports_.cues->play(*cue);
  if (!desktop_.earlierResult) return;
  std::optional<std::string> word;
  if (auto found = state.detailWord(session != nullptr && session->lastAppSwitched())) {
    word = std::string(*found);
  }
  desktop_.earlierResult(std::string(state.word()), word);
}

void DictationBridge::handleBusy() {
  log("a press came while the last dictation was still being recognised; nothing started");
  if (desktop_.busyFeedback) desktop_.busyFeedback();
}

// Whether a transcription was active is read before it is cancelled, and the lease is told. lease_
// is null until recordingModelLease() is first called.
void DictationBridge::cancelRecordingWork() {
  assert(dispatch::isMainThread());
  const auto active = recordingTranscriber->active();
  if (active && active->cancellation) active->cancellation->cancel();
  if (lease_) lease_->cancel(std::nullopt, active.has_value());
}

RecordingsRoot DictationBridge::recordingsRoot() const {
  return RecordingsRoot(recordingsFolder(ports_.shell->home));
}

std::optional<std::filesystem::path> DictationBridge::recordingURL(std::string_view path) const {
  return recordingsRoot().locate(path);
}

void DictationBridge::emitCapture(const recording::CaptureEvent& event) {
  assert(dispatch::isMainThread());
  namespace e = recording::capture_event;
  Value::Map out;
  std::visit(
      [&out](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, e::Level>) {
          out = {{"kind", "level"}, {"mic", payload.mic}, {"system", payload.system}};
        } else if constexpr (std::is_same_v<T, e::ChunkDone>) {
          out = {{"kind", "chunk"}, {"index", payload.index}, {"path", payload.path}};
        } else if constexpr (std::is_same_v<T, e::Aec>) {
          out = {{"kind", "aec"}, {"enabled", payload.enabled}};
        } else if constexpr (std::is_same_v<T, e::Drift>) {
          out = {{"kind", "drift"}, {"seconds", payload.seconds}};
        } else if constexpr (std::is_same_v<T, e::SourceStalled>) {
          out = {{"kind", "sourceStalled"}, {"source", payload.source}};
        } else if constexpr (std::is_same_v<T, e::DeviceChanged>) {
          out = {{"kind", "deviceChanged"}};
        } else {
          // The last branch must be WriteFailed, so adding a kind of capture event without a
          // branch here fails to compile.
          static_assert(std::is_same_v<T, e::WriteFailed>);
          out = {{"kind", "writeFailed"}};
        }
      },
      event);
  sendEvent("recording", Value(std::move(out)));
}

// Makes the lease on first use. Its callback must call done even when the bridge has gone, or
// whoever waits for the model to be retired would wait for good.
DictationBridge::Lease& DictationBridge::recordingModelLease() {
  if (!lease_) {
    std::weak_ptr<DictationBridge> weak = weak_from_this();
    lease_ = std::make_unique<Lease>([weak](const ModelKey& key, Lease::Completion done) {
      auto bridge = weak.lock();
      if (!bridge) {
        if (done) done();
        return;
      }
      // The bridge drops its own recogniser first, so that it does not hold on to one while the
      // model is being retired.
      bridge->engine_.recognizer.reset();
      bridge->engine_.models->retire(key, std::move(done));
    });
  }
  return *lease_;
}

// Order matters: the flag silences cues, preparation and recording work stop, the shortcuts go so
// that no press starts anything new, then session, install, capture and player end. The engine
// shuts down last, after the session that could use it has been released.
void DictationBridge::shutdown() {
  assert(dispatch::isMainThread());
  shutDown_ = true;
  engine_.modelPreparation->shutdown();
  cancelRecordingWork();
  recordingDiarizer->cancelActive();
  ports_.shortcuts->unregisterDictation();
  ports_.shortcuts->unregisterQuicknote();
  // Every dictation under way stops here: a running recognition is abandoned and no text is
  // inserted after the application has begun to end.
  if (session) session->close();
  ports_.qwenModels->cancelInstall();
  if (capture_) (void)capture_->stop();
  // Changed before the player is stopped, so a number noted for the earlier playback no longer
  // matches.
  ++playbackGeneration_;
  if (recordingPlayer_) recordingPlayer_->stop();
  recordingPlayer_.reset();
  session.reset();
  engine_.shutdown();
}

// The word is looked up before it is moved. An unknown word such as "xyz" gives push_to_talk as
// the mode, while trigger_ still keeps "xyz".
void DictationBridge::setTrigger(std::string word) {
  triggerMode_ = names::find<TriggerMode>(word).value_or(TriggerMode::push_to_talk);
  trigger_ = std::move(word);
}

std::filesystem::path DictationBridge::modelPathFor(const std::string& code) const {
  return ports_.modelPath(code);
}

}  // namespace quendrile::app
