#include "platform/audio/linux/pulse_sources.h"

namespace quendrile::platform {
namespace {

struct Collect {
  pa_threaded_mainloop* loop;
  std::vector<PulseSource> sources;
  bool failed = false;
};

void collectSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* collect = static_cast<Collect*>(userdata);
  if (eol < 0) collect->failed = true;
  if (eol != 0 || info == nullptr) {
    pa_threaded_mainloop_signal(collect->loop, 0);
    return;
  }
  PulseSource source;
  source.index = info->index;
  source.name = info->name != nullptr ? info->name : "";
  if (info->description != nullptr && info->description[0] != '\0') {
    source.description = info->description;
  }
  source.rate = info->sample_spec.rate;
  source.channels = info->sample_spec.channels;
  source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  collect->sources.push_back(std::move(source));
}

std::optional<PulseSource> single(PulseConnection& connection, Collect& collect,
                                  pa_operation* operation) {
  connection.finish(operation);
  if (operation == nullptr || collect.failed || collect.sources.empty()) return std::nullopt;
  return std::move(collect.sources.front());
}

}  // namespace

std::optional<std::vector<PulseSource>> listPulseSources(PulseConnection& connection) {
  Collect collect{connection.loop(), {}};
  pa_operation* operation =
      pa_context_get_source_info_list(connection.context(), collectSource, &collect);
  if (operation == nullptr) return std::nullopt;
  connection.finish(operation);
  if (collect.failed || !connection.connected()) return std::nullopt;
  return std::move(collect.sources);
}

std::optional<PulseSource> findPulseSource(PulseConnection& connection, std::uint32_t index) {
  Collect collect{connection.loop(), {}};
  return single(
      connection, collect,
      pa_context_get_source_info_by_index(connection.context(), index, collectSource, &collect));
}

std::optional<PulseSource> findPulseSource(PulseConnection& connection, const std::string& name) {
  Collect collect{connection.loop(), {}};
  return single(connection, collect,
                pa_context_get_source_info_by_name(connection.context(), name.c_str(),
                                                   collectSource, &collect));
}

}  // namespace quendrile::platform
