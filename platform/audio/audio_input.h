// The microphone side of an audio engine: choose a device, read its native format, receive
// its buffers on the engine's own thread through one tap, start and stop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/audio/audio_format.h"

namespace quendrile::platform {

// A failure of the audio engine; what() is the engine's own description.
class AudioInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The audio system refused this process the stream (an access error, as a sandbox portal's
// denial gives).
class AudioAccessDenied : public AudioInputError {
 public:
  using AudioInputError::AudioInputError;
};

class AudioInput {
 public:
  // Called on the engine's delivery thread for every captured buffer, in order.
  using Tap = std::function<void(const AudioBufferView&)>;

  virtual ~AudioInput() = default;

  // Whether this process may record from the microphone.
  virtual bool isAuthorized() = 0;

  // Whether a particular device can be chosen at all; when false the engine always
  // records from the system default input.
  virtual bool supportsDeviceSelection() const = 0;

  // Makes `deviceId` (as answered by InputDevices::deviceID) the device of the next start.
  // Answers false, changing nothing, when the device cannot be used.
  virtual bool setCurrentDevice(std::uint32_t deviceId) = 0;

  // Records from the system default input at the next start.
  virtual void useSystemDefault() = 0;

  // Makes the audio system's echo-cancelling input (one the user set up; nothing is loaded
  // into the audio system for it) the device of the next start. Answers false, changing
  // nothing, when there is none.
  virtual bool useEchoCancellingSource() = 0;

  // The native format of the chosen device; nothing when it cannot be described.
  // Throws AudioInputError when the audio system cannot be reached.
  virtual std::optional<AudioFormat> inputFormat() = 0;

  // At most one tap; a new one replaces the old. After removeTap returns, the previous tap
  // is not running and will not be called again.
  virtual void installTap(Tap tap) = 0;
  virtual void removeTap() = 0;

  // Starts delivery in the format inputFormat() answered; throws AudioInputError.
  virtual void start() = 0;
  // Stops delivery; never fails, does nothing when stopped.
  virtual void stop() = 0;

  // Called on the engine's own thread when what a running input records from changed under
  // it (the device went away or was switched, the stream failed, the default input changed).
  // At most one handler; after this returns, the previous one is not running and will not be
  // called again. Nothing removes it.
  virtual void setConfigurationChangeHandler(std::function<void()> handler) = 0;
};

}  // namespace quendrile::platform
