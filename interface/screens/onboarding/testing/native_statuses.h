// Native statuses for the onboarding screen's tests and gallery: a fresh installation, every
// permission granted with the model in place, and the same without a model.
#pragma once

#include "interface/state/tests/scripted_native.h"
#include "platform/channel/value.h"

namespace quendrile::screens::onboarding::testing {

// Nothing asked for yet, no model and no address to fetch one from (so that no download starts
// by itself).
inline channel::Value::Map freshStatus() {
  channel::Value::Map status = ui::state::testing::ScriptedNative::defaultStatus();
  status["microphone"] = 0;
  status["accessibility"] = "denied";
  status["inputMonitoring"] = "notDetermined";
  status["modelPresent"] = false;
  status["modelLoads"] = false;
  status["hotkeyRegistered"] = false;
  status["modelURL"] = "";
  return status;
}

inline channel::Value::Map grantedStatus() {
  return ui::state::testing::ScriptedNative::defaultStatus();
}

// The status without its model (and without an address to fetch it from).
inline channel::Value::Map withoutModel(channel::Value::Map status) {
  status["modelPresent"] = false;
  status["modelLoads"] = false;
  status["modelURL"] = "";
  return status;
}

}  // namespace quendrile::screens::onboarding::testing
