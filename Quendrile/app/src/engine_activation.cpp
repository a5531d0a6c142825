// Engine activation and the installation of a prepared recogniser of the dictation bridge.
#include <cassert>
#include <system_error>
#include <utility>

#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "Quendrile/dictation/session/core_adapters.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

namespace {

// Uses the overload with an error code, so a path that cannot be examined gives false instead of
// an exception. A directory gives false too.
bool fileExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// Works in stages: checks that may refuse, teardown of the old session, storing the requested
// settings, then an asynchronous model load that ends in finishActivation. The refusing checks
// come before the teardown, so a refusal there leaves the current session in place.
void DictationBridge::activate(const ActivationRequest& request, Completion completion) {
  assert(dispatch::isMainThread());
  // Refers to the parameter itself, so it must not be used once `completion` has been moved into
  // the preparation further down.
  auto answer = [&completion](bool value) {
    if (completion) completion(value);
  };
  auto& preparation = *engine_.modelPreparation;
  if (preparation.isStopped()) return answer(false);

  // A load already under way is not started again. The request either joins it and shares its
  // answer, or is refused.
  if (preparation.isPreparing()) {
    switch (preparation.join(request.localAsrEngine, request.engineOnly(), completion)) {
      case ModelPreparation::JoinDecision::joined:
        engine_.acknowledge();
        return;  // answered when the preparation ends
      case ModelPreparation::JoinDecision::rejectAndBlock:
        engine_.refuseWhilePreparing(true);
        return answer(false);
      case ModelPreparation::JoinDecision::rejectBusy:
        engine_.refuseWhilePreparing(false);
        return answer(false);
    }
  }

  // Without hotkeys the request is merely a question: is the model file for this language there?
  // Nothing is changed.
  if (!request.registerHotkeys) {
    return answer(fileExists(modelPathFor(request.language.value_or(settings_.language))));
  }

  // This request is refused even though the recording work is cancelled here, so the caller has to
  // ask again. Engine switches are blocked only if it asked for another engine.
  if (recordingTranscriber->isBusy()) {
    cancelRecordingWork();
    engine_.refuseWhileRecording(request.localAsrEngine &&
                                 *request.localAsrEngine != names::of(settings_.localAsrEngine));
    return answer(false);
  }

  using Decision = LocalEngineSelection::Decision;
  // Only `proceed` leads on to the teardown. preserveCurrentAttempt also answers true, but unlike
  // acknowledge it leaves the block and the recorded problem as they are.
  switch (LocalEngineSelection::decide(std::string(names::of(settings_.localAsrEngine)),
                                       request.localAsrEngine, isDictating(),
                                       engine_.engineSwitchBlocked)) {
    case Decision::preserveCurrentAttempt:
      return answer(true);
    case Decision::acknowledge:
      engine_.acknowledge();
      return answer(true);
    case Decision::rejectAndBlock:
      engine_.refuseBusy(true);
      return answer(false);
    case Decision::rejectUntilExplicitChoice:
      engine_.refuseBusy(false);
      return answer(false);
    case Decision::proceed:
      break;
  }

  const std::string target =
      request.localAsrEngine.value_or(std::string(names::of(settings_.localAsrEngine)));
  // While Qwen models are being installed the engine cannot be changed, but a request that keeps
  // the current engine goes on.
  if (ports_.qwenModels->isInstalling() && request.localAsrEngine &&
      *request.localAsrEngine != names::of(settings_.localAsrEngine)) {
    engine_.refuseBusy(true);
    return answer(false);
  }
  engine_.engineSwitchBlocked = false;

  if (target == names::of(LocalAsrEngine::whisper)) {
    // The borrowed Whisper model becomes the dictation model: forget the borrow, keep it.
    if (lease_) lease_->relinquish();
  } else {
    cancelRecordingWork();
  }

  // The shortcuts go first, so that no press starts a dictation in the session about to be
  // removed. finishActivation registers them again.
  ports_.shortcuts->unregisterDictation();
  ports_.shortcuts->unregisterQuicknote();
  if (session) {
    // The extra reference keeps the session alive through cancel(), even if a handler it calls
    // resets the member.
    auto old = session;
    old->cancel();  // its state handler reports the idle state unless it was idle already
  }
  // Remembered before the reset, so that the desktop hears of lost readiness only when there was a
  // session to lose.
  const bool wasReady = session != nullptr;
  session.reset();
  if (wasReady && desktop_.onReadinessChange) desktop_.onReadinessChange(false);
  engine_.clearProblems();

  // Fields missing from the request keep their current settings. An engine name that is not known
  // ends the activation with "unsupported".
  if (request.localAsrEngine) {
    const auto engine = names::find<LocalAsrEngine>(*request.localAsrEngine);
    if (!engine) {
      engine_.startupProblem = "unsupported";
      return answer(false);
    }
    settings_.localAsrEngine = *engine;
  }
  if (request.language) settings_.language = *request.language;
  if (request.hotkey) settings_.hotkeySpec = *request.hotkey;
  if (request.trigger) setTrigger(*request.trigger);
  if (request.cancelKey) settings_.cancelKey = parse_cancel_key(*request.cancelKey);
  if (request.processing) {
    settings_.processing = dictation::parseProcessingMode(*request.processing);
  }

  // Has to follow the settings above, since the default path depends on the language just stored.
  // An explicit path wins.
  const std::string modelPath =
      request.modelPath.value_or(modelPathFor(settings_.language).string());
  const std::uint64_t generation =
      preparation.begin(std::string(names::of(settings_.localAsrEngine)), std::move(completion));
  // The path is part of the key for Whisper only.
  const ModelKey key = settings_.localAsrEngine == LocalAsrEngine::qwen
                           ? ModelKey::qwen()
                           : ModelKey::whisper(modelPath);

  // A weak reference, so that a long load does not keep the bridge alive. The preparation is held
  // strongly because it must still be shut down when the bridge has gone.
  std::weak_ptr<DictationBridge> weak = weak_from_this();
  engine_.models->prepare(
      key, {},
      [weak, preparation = engine_.modelPreparation, generation](EngineStore::Result result) {
        auto bridge = weak.lock();
        if (!bridge) {
          preparation->shutdown();
          return;
        }
        // The language is passed as a function, so it is read when called: a change from "en" to
        // "de" during the load gives "de". Both functions capture locals by reference and must not
        // be kept after complete() returns.
        preparation->complete(
            generation, [&bridge] { return bridge->settings_.language; },
            [&bridge, &result](const std::string& code) {
              return bridge->finishActivation(result, code);
            });
      });
}

// Turns a finished load into a working session, or records why there is none. The returned value
// is true only when a session was installed.
bool DictationBridge::finishActivation(const EngineStore::Result& result, const std::string& code) {
  assert(dispatch::isMainThread());
  auto& shortcuts = *ports_.shortcuts;
  if (!result.ok()) {
    // True means a Qwen failure, after which the shortcuts stay unregistered. After any other
    // failure they are registered again, although there is no session.
    if (engine_.loadFailed(settings_.localAsrEngine == LocalAsrEngine::qwen,
                           result.errorDescription())) {
      return false;
    }
    shortcuts.registerDictation();
    shortcuts.registerQuicknote();
    return false;
  }

  const LocalRecognizer& loaded = result.resource();
  engine_.install(loaded);

  // Configured as a local first and stored in `session` only when its hooks, settings and handlers
  // are set, so other code does not meet a half-configured session.
  auto made = ports_.makeSession(loaded.recognizer, context_);
  std::weak_ptr<DictationBridge> weak = weak_from_this();
  made->updateHooks([&](dictation::DictationSession::Hooks& hooks) {
    hooks.polish = polishHook(polishClient_);
    hooks.classifyCommand = dictation::CoreCommands::classify;
    // Takes a fresh snapshot at each expansion, so rules changed later apply without a new
    // session. If the context has gone, the text is simply not expanded.
    hooks.expandSnippet =
        [context = std::weak_ptr<const dictation::SharedDictationContext>(context_)](
            const std::string& text,
            const std::string&) -> std::optional<dictation::DictationSession::SnippetExpansion> {
      const auto owner = context.lock();
      if (!owner) return std::nullopt;
      auto expansion = dictation::CoreSnippets::expand(text, owner->snapshot()->snippetRules);
      if (!expansion) return std::nullopt;
      return dictation::DictationSession::SnippetExpansion{std::move(expansion->text),
                                                           std::move(expansion->fired)};
    };
    // The same engine rule as in setStt.
    hooks.streamer = settings_.localAsrEngine != LocalAsrEngine::qwen ? sttClient_ : nullptr;
  });
  made->setLanguage(code);
  made->setInputDeviceUID(settings_.inputDeviceUID);
  made->setInputDeviceFallbacks(settings_.inputDeviceFallbacks);
  made->setProcessing(settings_.processing);
  // The handlers hold the bridge weakly: the bridge owns the session, and a strong reference back
  // would keep both alive for good.
  made->setOnCapWarning([weak] {
    if (auto bridge = weak.lock()) bridge->sendEvent("capWarning");
  });
  made->setOnStateChange([weak](const State& state) {
    if (auto bridge = weak.lock()) bridge->handleState(state);
  });
  made->setOnEarlierResult([weak](const State& state) {
    if (auto bridge = weak.lock()) bridge->handleEarlierResult(state);
  });
  made->setOnBusy([weak] {
    if (auto bridge = weak.lock()) bridge->handleBusy();
  });
  // Stored before readiness is announced and the shortcuts are registered, so that whoever reacts
  // to either finds the session.
  session = std::move(made);
  if (desktop_.onReadinessChange) desktop_.onReadinessChange(true);

  shortcuts.registerDictation();
  shortcuts.registerQuicknote();
  return true;
}

// A null client gives an empty function. Otherwise the returned function shares ownership of the
// client, which lives at least as long as the hook.
dictation::DictationSession::PolishFunction DictationBridge::polishHook(
    std::shared_ptr<dictation::PolishClient> client) {
  if (!client) return {};
  return [client](const std::string& text, const std::string& code) {
    return client->polish(text, code);
  };
}

}  // namespace quendrile::app
