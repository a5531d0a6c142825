/*
 * Turns the raw permission and model state of a native status, joined with facts the interface
 * already holds, into the words of a capabilities record. capabilitiesFromStatus drives the rest:
 * it copies the current record, overwrites what the status and the facts cover, and returns the
 * copy. Nothing here keeps state between calls.
 */
#include "interface/src/core/capability_snapshot.h"

namespace quendrile::core {

QString microphoneWord(std::int64_t authorization) {
  switch (authorization) {
    case 3:
      return QStringLiteral("granted");
    case 2:
      return QStringLiteral("denied");
    case 1:
      return QStringLiteral("restricted");
    // Zero and every number without a case land here, so an unfamiliar value never reads as a
    // grant.
    default:
      return QStringLiteral("not_determined");
  }
}

QString accessibilityWord(const std::string& status) {
  if (status == "working") return QStringLiteral("granted");
  if (status == "grantedButNotWorking") return QStringLiteral("granted_but_not_working");
  return QStringLiteral("denied");
}

QString inputMonitoringWord(const std::string& status) {
  if (status == "granted") return QStringLiteral("granted");
  if (status == "denied") return QStringLiteral("denied");
  // "unknown" becomes "restricted", while a word not listed here falls through to
  // "not_determined".
  if (status == "unknown") return QStringLiteral("restricted");
  return QStringLiteral("not_determined");
}

QString modelWord(const native::NativeStatus& status) {
  // modelLoads and modelBundled matter only for a present model, modelPending only for an absent
  // one.
  if (status.modelPresent) {
    if (status.modelLoads) return QStringLiteral("ready");
    return status.modelBundled ? QStringLiteral("corrupt_bundled") : QStringLiteral("corrupt");
  }
  return status.modelPending ? QStringLiteral("downloading") : QStringLiteral("absent");
}

native::Capabilities capabilitiesFromStatus(const native::Capabilities& current,
                                            const native::NativeStatus& status,
                                            const CapabilityFacts& facts) {
  // Starting from the current record keeps any field that is not assigned below.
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
  next.fullAccess = QString::fromStdString(status.fullAccess);
  return next;
}

}  // namespace quendrile::core
