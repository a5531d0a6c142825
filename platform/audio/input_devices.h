// The list of audio input devices the user can pick a microphone from, and the lookup that
// turns a stored device identifier back into the device to record from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::platform {

// One device as the audio system describes it, before any filtering.
struct InputSource {
  std::uint32_t id = 0;             // the number a capture is pinned to
  std::optional<std::string> uid;   // stable identifier, stored as the user's choice
  std::optional<std::string> name;  // display name
  std::uint32_t inputChannels = 0;  // 0 for devices that cannot record
};

class InputDevices {
 public:
  struct Device {
    std::string uid;
    std::string name;
    friend bool operator==(const Device&, const Device&) = default;
  };

  // The stored choice that means the system's default input; never a real device.
  static constexpr std::string_view systemDefault = "system";

  virtual ~InputDevices() = default;

  // Devices that can record and have an identifier and a name, in the audio system's order;
  // empty when the list cannot be read.
  std::vector<Device> available() const;

  // The device number of the input device with that identifier; nothing for "system", an
  // empty identifier, an unknown or unplugged device, or one that cannot record.
  std::optional<std::uint32_t> deviceID(std::string_view uid) const;

 protected:
  // Every device the audio system knows, in its order; nothing when the list cannot be read.
  virtual std::optional<std::vector<InputSource>> readSources() const = 0;
};

}  // namespace quendrile::platform
