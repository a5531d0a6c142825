// Listens to what plays into a private PulseAudio daemon's null sink (through the source that
// carries its monitor), for tests of sound output.
#pragma once

#include <functional>

#include "platform/audio/testing/private_pulse_daemon.h"

namespace quendrile::platform::testing {

struct Heard {
  float loudest = 0;  // peak sample, full scale 1
  int buffers = 0;    // buffers recorded
};

// Records the sink while `during` runs, then until something louder than `enough` was heard
// or `seconds` passed. Throws AudioInputError when the daemon cannot be recorded.
Heard listenToSink(const PrivatePulseDaemon& daemon, const std::function<void()>& during,
                   float enough = 0.05f, double seconds = 5);

}  // namespace quendrile::platform::testing
