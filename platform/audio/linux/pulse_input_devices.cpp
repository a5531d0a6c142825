/*
 * Lists the server's sources over a connection opened for each call and closed at its end. A
 * failed connection or listing gives nothing, while a server without sources gives an empty list.
 */
#include "platform/audio/linux/pulse_input_devices.h"

#include "platform/audio/audio_input.h"
#include "platform/audio/linux/pulse_sources.h"

namespace quendrile::platform {

std::optional<std::vector<InputSource>> PulseInputDevices::readSources() const {
  std::optional<std::vector<PulseSource>> sources;
  try {
    PulseConnection connection(server_);
    // Declared after the connection, so the lock is released before the connection closes.
    PulseLock lock(connection.loop());
    sources = listPulseSources(connection);
  } catch (const AudioInputError&) {
    return std::nullopt;
  }
  if (!sources) return std::nullopt;
  std::vector<InputSource> answer;
  answer.reserve(sources->size());
  for (auto& source : *sources) {
    InputSource entry;
    entry.id = source.index;
    if (!source.name.empty()) entry.uid = source.name;
    entry.name = source.description;
    entry.inputChannels = source.monitor ? 0 : source.channels;
    answer.push_back(std::move(entry));
  }
  return answer;
}

}  // namespace quendrile::platform
