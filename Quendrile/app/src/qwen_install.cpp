#include "Quendrile/app/qwen_install.h"

#include <memory>

#include "Quendrile/app/dictation_bridge.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

using channel::Value;

void startQwenInstall(DictationBridge& bridge, channel::Result result) {
  const std::weak_ptr<DictationBridge> weak = bridge.weak_from_this();
  // Still the bridge that asked, and not shut down since.
  const auto current = [weak]() -> std::shared_ptr<DictationBridge> {
    auto alive = weak.lock();
    return alive && !alive->engine().modelPreparation->isStopped() ? alive : nullptr;
  };
  // Runs `work` on the main thread while there is one (not after the application has gone).
  const auto onMain = [](dispatch::Task work) {
    if (dispatch::hasMainQueue()) dispatch::mainQueue().async(std::move(work));
  };
  auto answer = std::make_shared<channel::Result>(std::move(result));
  const bool started = bridge.ports().qwenModels->install(
      [current, onMain](std::int64_t received, std::int64_t total) {
        onMain([current, received, total] {
          if (const auto alive = current()) {
            alive->sendEvent("qwenModelProgress",
                             Value::map({{"receivedBytes", received}, {"totalBytes", total}}));
          }
        });
      },
      [current, answer, onMain](bool installed) {
        onMain([current, answer, installed] {
          if (current()) (*answer)(Value(installed));
        });
      });
  if (!started) {
    bridge.engine().qwenProblem = "busy";
    (*answer)(Value(false));
  }
}

}  // namespace quendrile::app
