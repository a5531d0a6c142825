// The one local-model preparation in flight: which engine, its generation and the callers
// waiting for it; and the pure decision of what an engine request may do meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::app {

// Main thread only.
class ModelPreparation {
 public:
  using Callback = std::function<void(bool)>;
  enum class JoinDecision { joined, rejectBusy, rejectAndBlock };

  ModelPreparation() = default;

  bool isPreparing() const { return engine_.has_value(); }
  bool isStopped() const { return isStopped_; }
  std::uint64_t generation() const { return generation_; }
  const std::optional<std::string>& engine() const { return engine_; }
  std::size_t waitingCount() const { return callbacks_.size(); }

  // Starts a preparation of `engine`; requires not preparing and not stopped.
  std::uint64_t begin(std::string engine, Callback completion);
  // A second request while `engine()` is prepared: it joins only when it names that engine
  // and asks for nothing but the engine.
  JoinDecision join(const std::optional<std::string>& requestedEngine, bool engineOnly,
                    Callback completion);
  // Ends the preparation of `generation`: installs the result for the language `language()`
  // gives now and answers every waiting caller, in order. A stale generation does nothing.
  void complete(std::uint64_t generation, const std::function<std::string()>& language,
                const std::function<bool(const std::string&)>& install);
  // Stops for good, answering every waiting caller false.
  void shutdown();

 private:
  std::uint64_t generation_ = 0;
  std::optional<std::string> engine_;
  std::vector<Callback> callbacks_;
  bool isStopped_ = false;
};

namespace LocalEngineSelection {

enum class Decision {
  proceed,
  acknowledge,
  preserveCurrentAttempt,
  rejectAndBlock,
  rejectUntilExplicitChoice
};

// What a request for a local engine may do. Engine names compare as exact texts.
Decision decide(const std::string& current, const std::optional<std::string>& requested,
                bool dictating, bool unresolved);

}  // namespace LocalEngineSelection

}  // namespace quendrile::app
