// The capability snapshot the readiness plan is computed from, as read off the native
// shell's status: permission words, model state, shortcut state and account facts.
#pragma once

#include <string>

#include "interface/native/dictation_records.h"
#include "interface/native/store_records.h"

namespace quendrile::ui::state {

// What the snapshot takes from outside the status.
struct CapabilityFacts {
  std::string hotkey;  // "unset", "ok" or "conflict"
  bool cloudPolish = false;
  bool accountPath = false;
  bool signedIn = false;
};

// A copy of `current` with every field the status and the facts decide replaced.
native::Capabilities capabilitiesFromStatus(const native::Capabilities& current,
                                            const native::NativeStatus& status,
                                            const CapabilityFacts& facts);

// The status words mapped to the plan's words.
std::string microphoneWord(std::int64_t authorization);
std::string accessibilityWord(const std::string& status);
std::string inputMonitoringWord(const std::string& status);
std::string modelWord(const native::NativeStatus& status);

}  // namespace quendrile::ui::state
