// Source queries on a PulseAudio connection, shared by the device list and the capture backend.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/linux/pulse_connection.h"

namespace quendrile::platform {

struct PulseSource {
  std::uint32_t index = 0;
  std::string name;
  std::optional<std::string> description;
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  bool monitor = false;  // the monitor of a sink: what plays, not what is recorded
  std::uint32_t ownerModule = PA_INVALID_INDEX;
  std::optional<std::string> masterDevice;  // a filter's source it reads from
};

// With the lock held. Every source in the server's order; nothing when the list fails.
std::optional<std::vector<PulseSource>> listPulseSources(PulseConnection& connection);
// With the lock held. One source by index, or by name ("@DEFAULT_SOURCE@" is the default).
std::optional<PulseSource> findPulseSource(PulseConnection& connection, std::uint32_t index);
std::optional<PulseSource> findPulseSource(PulseConnection& connection, const std::string& name);

// With the lock held. The names of the loaded modules by index; nothing when the list fails.
std::optional<std::map<std::uint32_t, std::string>> listPulseModules(PulseConnection& connection);

// The name of the echo-cancelling source to record from (see PulseAudioInput), or nothing.
std::optional<std::string> echoCancellingSource(const std::vector<PulseSource>& sources,
                                                const std::map<std::uint32_t, std::string>& modules,
                                                const std::string& defaultSource);

}  // namespace quendrile::platform
