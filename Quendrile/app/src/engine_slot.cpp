/*
 * Holds the loaded recogniser, the state of a running model preparation and the problem codes of
 * an engine change. The refuse methods all pass through refuseBusy, and the two specialised ones
 * add a startup problem. A block set there lasts through install and clearProblems until
 * acknowledge, or the bridge itself, lifts it.
 */
#include "Quendrile/app/engine_slot.h"

#include <utility>

namespace quendrile::app {

// Both functions share ownership of the engines, so these outlive every model the store still has
// to dispose of.
EngineSlot::EngineSlot(const char* queueLabel, std::shared_ptr<LocalEngines> engines)
    : models(std::make_unique<Store>(
          queueLabel, [engines](const ModelKey& key) { return engines->create(key); },
          [engines](LocalRecognizer& loaded) { engines->dispose(loaded); })),
      modelPreparation(std::make_shared<ModelPreparation>()) {}

void EngineSlot::acknowledge() {
  engineSwitchBlocked = false;
  qwenProblem.reset();
}

// False leaves an earlier block standing; it does not lift it.
void EngineSlot::refuseBusy(bool block) {
  if (block) engineSwitchBlocked = true;
  qwenProblem = "busy";
}

void EngineSlot::refuseWhilePreparing(bool block) {
  refuseBusy(block);
  startupProblem = "model_loading";
}

void EngineSlot::refuseWhileRecording(bool switching) {
  refuseBusy(switching);
  startupProblem = "recording_busy";
}

void EngineSlot::clearProblems() {
  startupProblem.reset();
  qwenProblem.reset();
}

bool EngineSlot::loadFailed(bool qwen, const std::string& description) {
  if (qwen) {
    qwenProblem = "unsupported";
    startupProblem = "unsupported";
    return true;
  }
  startupProblem = description;
  return false;
}

void EngineSlot::install(const LocalRecognizer& loaded) {
  startupProblem.reset();
  // While a switch is blocked, the reason for the refusal stays visible although another model was
  // installed.
  if (!engineSwitchBlocked) qwenProblem.reset();
  // At most one of the two recognisers is set at a time.
  if (loaded.isWhisper()) {
    recognizer = loaded;
    qwenRecognizer.reset();
  } else {
    qwenRecognizer = loaded;
    recognizer.reset();
  }
}

void EngineSlot::shutdown() {
  models->shutdown();
  recognizer.reset();
  qwenRecognizer.reset();
}

}  // namespace quendrile::app
