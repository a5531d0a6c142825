// InputDevices over the sources of a PulseAudio server: the source name is the stored
// identifier, its description the display name, its index the device number.
#pragma once

#include <string>

#include "platform/audio/input_devices.h"

namespace quendrile::platform {

class PulseInputDevices final : public InputDevices {
 public:
  // `server`: a PulseAudio server string; empty for the user's own server.
  explicit PulseInputDevices(std::string server = {}) : server_(std::move(server)) {}

 protected:
  // Monitors of sinks carry what plays, not a microphone: they count as devices that
  // cannot record.
  std::optional<std::vector<InputSource>> readSources() const override;

 private:
  std::string server_;
};

}  // namespace quendrile::platform
