/*
 * Tracks one model preparation at a time and the callbacks waiting for it. begin hands out a
 * generation number, join adds callers who want the same engine, and complete or shutdown ends the
 * wait by answering them. Preparation state is confined to the main thread. A separate function
 * decides what an engine request does during dictation.
 */
#include "Quendrile/app/model_preparation.h"

#include <cassert>
#include <utility>

#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

std::uint64_t ModelPreparation::begin(std::string engine, Callback completion) {
  assert(dispatch::isMainThread());
  assert(!isPreparing() && !isStopped_);
  ++generation_;
  engine_ = std::move(engine);
  callbacks_.clear();
  callbacks_.push_back(std::move(completion));
  return generation_;
}

ModelPreparation::JoinDecision ModelPreparation::join(
    const std::optional<std::string>& requestedEngine, bool engineOnly, Callback completion) {
  assert(dispatch::isMainThread());
  assert(isPreparing());
  // Rejected callers aren't queued, so their completion is never called from here.
  if (!requestedEngine) return JoinDecision::rejectBusy;
  if (*requestedEngine != *engine_) return JoinDecision::rejectAndBlock;
  if (!engineOnly) return JoinDecision::rejectBusy;
  callbacks_.push_back(std::move(completion));
  return JoinDecision::joined;
}

void ModelPreparation::complete(std::uint64_t generation,
                                const std::function<std::string()>& language,
                                const std::function<bool(const std::string&)>& install) {
  assert(dispatch::isMainThread());
  if (isStopped_) return;
  if (!isPreparing() || generation != generation_) return;
  // State is cleared before install and the callbacks run, so a callback can begin the next
  // preparation without its waiters mixing with these.
  engine_.reset();
  auto waiting = std::exchange(callbacks_, {});
  const bool installed = install(language());
  for (auto& callback : waiting) {
    if (callback) callback(installed);
  }
}

void ModelPreparation::shutdown() {
  assert(dispatch::isMainThread());
  isStopped_ = true;
  // A complete that arrives later finds isStopped_ set and returns, so waiters get a single
  // answer, false.
  ++generation_;
  engine_.reset();
  auto waiting = std::exchange(callbacks_, {});
  for (auto& callback : waiting) {
    if (callback) callback(false);
  }
}

namespace LocalEngineSelection {

Decision decide(const std::string& current, const std::optional<std::string>& requested,
                bool dictating, bool unresolved) {
  if (!dictating) {
    // Without dictation, an unresolved choice blocks just the requests that name no engine.
    if (!requested && unresolved) return Decision::rejectUntilExplicitChoice;
    return Decision::proceed;
  }
  if (!requested) return Decision::preserveCurrentAttempt;
  return *requested == current ? Decision::acknowledge : Decision::rejectAndBlock;
}

}  // namespace LocalEngineSelection

}  // namespace quendrile::app
