// The bridge's local engine slot: the recognisers in use, the engine store and the model
// preparation, with the problems the interface reads back, and the steps of an activation
// that touch only them. Touched on the main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Quendrile/app/local_engine.h"
#include "Quendrile/app/model_preparation.h"
#include "Quendrile/app/serial_resource_store.h"

namespace quendrile::app {

class EngineSlot {
 public:
  using Store = SerialResourceStore<ModelKey, LocalRecognizer, ModelKey::Hash>;

  // Builds the store (on its own queue, creating and disposing through `engines`) and an idle
  // preparation.
  EngineSlot(const char* queueLabel, std::shared_ptr<LocalEngines> engines);

  std::optional<LocalRecognizer> recognizer;  // the Whisper recogniser in use
  std::optional<LocalRecognizer> qwenRecognizer;
  std::unique_ptr<Store> models;
  std::shared_ptr<ModelPreparation> modelPreparation;
  std::optional<std::string> qwenProblem;
  bool engineSwitchBlocked = false;
  std::optional<std::string> startupProblem;

  // The requested engine is accepted (or joined a running preparation): nothing blocks it.
  void acknowledge();
  // Refuses an engine request as busy; `block` also keeps later switches out until an explicit
  // choice.
  void refuseBusy(bool block);
  // Refuses an activation while a model is being prepared.
  void refuseWhilePreparing(bool block);
  // Refuses an activation while a recording transcription holds the engine; `switching`: it
  // asked for another engine.
  void refuseWhileRecording(bool switching);
  // A new activation starts from no problem.
  void clearProblems();
  // A prepared model could not be loaded. Answers whether the shortcuts stay off (the Qwen
  // engine: the interface offers the choice again) rather than come back for the old state.
  bool loadFailed(bool qwen, const std::string& description);
  // Installs a loaded recogniser in its place and forgets the other engine's.
  void install(const LocalRecognizer& loaded);
  // Stops the store and lets go of both recognisers (the preparation stops on its own).
  void shutdown();
};

}  // namespace quendrile::app
