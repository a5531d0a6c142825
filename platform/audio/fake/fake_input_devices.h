// InputDevices over a scripted list of sources, for tests.
#pragma once

#include <optional>
#include <vector>

#include "platform/audio/input_devices.h"

namespace quendrile::platform {

class FakeInputDevices final : public InputDevices {
 public:
  // Nothing makes the list unreadable.
  std::optional<std::vector<InputSource>> sources = std::vector<InputSource>{};

 protected:
  std::optional<std::vector<InputSource>> readSources() const override { return sources; }
};

}  // namespace quendrile::platform
