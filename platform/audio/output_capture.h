// Records what plays into one output device (the other side of a call, any application's
// sound), in the device's own rate and channel count.
#pragma once

#include <string>

#include "platform/audio/audio_input.h"

namespace quendrile::platform {

class OutputCapture {
 public:
  virtual ~OutputCapture() = default;

  // Starts recording what plays into the output named `output` (DefaultOutput's name);
  // `tap` receives the buffers on the backend's own thread, with their host times. Throws
  // AudioInputError whose text names the call of the audio system that failed.
  virtual void start(const std::string& output, AudioInput::Tap tap) = 0;
  // Stops and releases the tap; after it returns the tap is not running and will not be
  // called again. Does nothing when stopped.
  virtual void stop() = 0;
};

}  // namespace quendrile::platform
