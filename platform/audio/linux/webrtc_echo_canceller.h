// The echo canceller of WebRTC's audio processing library (its full-band echo cancellation
// with the extended filter and its own delay estimation; no noise suppression, gain control or
// filtering, so the near end keeps its level).
#pragma once

#include <memory>

#include "platform/audio/echo_canceller.h"

namespace quendrile::platform {

// Throws EchoCancellerError when the library refuses the configuration.
std::unique_ptr<EchoCanceller> makeWebRtcEchoCanceller();

}  // namespace quendrile::platform
