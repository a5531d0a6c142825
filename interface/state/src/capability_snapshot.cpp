/*
 * Translates the raw status of the native shell into the capability words and flags used by the
 * interface. The word functions are pure mappings with a fallback for unexpected input, and
 * capabilitiesFromStatus combines their results with facts supplied by the caller.
 */
#include "interface/state/capability_snapshot.h"

namespace quendrile::ui::state {

std::string microphoneWord(std::int64_t authorization) {
  switch (authorization) {
    case 3:
      return "granted";
    case 2:
      return "denied";
    case 1:
      return "restricted";
    default:
      return "not_determined";
  }
}

std::string accessibilityWord(const std::string& status) {
  if (status == "working") return "granted";
  if (status == "grantedButNotWorking") return "granted_but_not_working";
  return "denied";
}

std::string inputMonitoringWord(const std::string& status) {
  if (status == "granted") return "granted";
  if (status == "denied") return "denied";
  // "unknown" is a known status with its own word; an unrecognised string falls through to
  // "not_determined" instead.
  if (status == "unknown") return "restricted";
  return "not_determined";
}

// modelLoads and modelBundled count only when the file is present, and modelPending only when it
// is not, so a present file is never reported as downloading.
std::string modelWord(const native::NativeStatus& status) {
  if (status.modelPresent) {
    if (status.modelLoads) return "ready";
    return status.modelBundled ? std::string("corrupt_bundled") : std::string("corrupt");
  }
  return status.modelPending ? std::string("downloading") : std::string("absent");
}

native::Capabilities capabilitiesFromStatus(const native::Capabilities& current,
                                            const native::NativeStatus& status,
                                            const CapabilityFacts& facts) {
  // Starting from a copy keeps the current value of any field not assigned below.
  native::Capabilities next = current;
  next.microphone = microphoneWord(status.microphone);
  next.accessibility = accessibilityWord(status.accessibility);
  next.inputMonitoring = inputMonitoringWord(status.inputMonitoring);
  next.model = modelWord(status);
  next.hotkey = facts.hotkey;
  next.cloudPolish = facts.cloudPolish;
  next.accountPath = facts.accountPath;
  next.signedIn = facts.signedIn;
  next.imeEnabled = status.imeEnabled;
  next.imeSelected = status.imeSelected;
  next.fullAccess = status.fullAccess;
  next.accessibilityBus = status.passwordFieldCheck;
  return next;
}

}  // namespace quendrile::ui::state
