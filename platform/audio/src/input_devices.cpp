/*
 * Answers which devices can record and which number belongs to a device's identifier. Both methods
 * call readSources() afresh each time, so nothing is remembered between calls, and an unreadable
 * list gives an empty result.
 */
#include "platform/audio/input_devices.h"

namespace quendrile::platform {

std::vector<InputDevices::Device> InputDevices::available() const {
  std::vector<Device> devices;
  auto sources = readSources();
  if (!sources) return devices;
  for (auto& source : *sources) {
    if (source.inputChannels == 0 || !source.uid || !source.name) continue;
    devices.push_back(Device{*source.uid, *source.name});
  }
  return devices;
}

std::optional<std::uint32_t> InputDevices::deviceID(std::string_view uid) const {
  if (uid.empty() || uid == systemDefault) return std::nullopt;
  auto sources = readSources();
  if (!sources) return std::nullopt;
  for (auto& source : *sources) {
    // Unlike available(), this does not ask for a name, so it can find a device the list leaves
    // out.
    if (source.uid && *source.uid == uid && source.inputChannels > 0) return source.id;
  }
  return std::nullopt;
}

}  // namespace quendrile::platform
