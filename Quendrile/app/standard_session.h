// The sessions the application builds after an activation: a new microphone capture over the
// platform's audio input, the core library's clean-up and the ordinary text insertion.
#pragma once

#include <memory>

#include "Quendrile/app/dictation_bridge.h"
#include "platform/audio/audio_input.h"
#include "platform/audio/input_devices.h"

namespace quendrile::app {

struct StandardSessionParts {
  std::shared_ptr<platform::AudioInput> input;
  std::shared_ptr<const platform::InputDevices> devices;
  dictation::DictationSession::Services services;
};

// Each call makes a new capture and a new session around the given recogniser. Throws
// std::invalid_argument when a part is missing.
SessionMaker standardSessionMaker(StandardSessionParts parts);

}  // namespace quendrile::app
