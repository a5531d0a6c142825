/*
 * Turns PulseAudio's callback-driven queries into calls that return a value, and picks an
 * echo-cancelling source from their results. Each query puts a collector on the stack, passes it
 * to the callback as userdata and waits in finish() until the answer is in. The callbacks run on
 * the loop's thread and signal it at the end of the list. echoCancellingSource() works on the
 * gathered data alone and needs no connection.
 */
#include "platform/audio/linux/pulse_sources.h"

namespace quendrile::platform {
namespace {

struct Collect {
  pa_threaded_mainloop* loop;
  std::vector<PulseSource> sources;
  bool failed = false;
};

// Runs once per source with eol 0, then once more with a nonzero eol and no entry. Only that last
// call signals, so the waiting thread wakes to a finished list.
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
  // An empty description is left unset, like a missing one.
  if (info->description != nullptr && info->description[0] != '\0') {
    source.description = info->description;
  }
  source.rate = info->sample_spec.rate;
  source.channels = info->sample_spec.channels;
  // A source that monitors no sink carries PA_INVALID_INDEX here.
  source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  source.ownerModule = info->owner_module;
  if (const char* master = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE)) {
    source.masterDevice = master;
  }
  collect->sources.push_back(std::move(source));
}

// The query has already been sent when this runs, as it is an argument of the call. An unknown
// index or name ends in an error or an empty list, and both give nothing.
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
  // Checks the connection as well as the flag, so that a list cut short by a lost server does not
  // pass for a complete one.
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

std::optional<std::map<std::uint32_t, std::string>> listPulseModules(PulseConnection& connection) {
  struct Modules {
    pa_threaded_mainloop* loop;
    std::map<std::uint32_t, std::string> names;
    bool failed = false;
  } modules{connection.loop(), {}};
  pa_operation* operation = pa_context_get_module_info_list(
      connection.context(),
      [](pa_context*, const pa_module_info* info, int eol, void* userdata) {
        auto* collect = static_cast<Modules*>(userdata);
        if (eol < 0) collect->failed = true;
        if (eol != 0 || info == nullptr) {
          pa_threaded_mainloop_signal(collect->loop, 0);
          return;
        }
        // A module without a name keeps its index with an empty string.
        collect->names[info->index] = info->name != nullptr ? info->name : "";
      },
      &modules);
  if (operation == nullptr) return std::nullopt;
  connection.finish(operation);
  if (modules.failed || !connection.connected()) return std::nullopt;
  return std::move(modules.names);
}

// Prefers the default source if it cancels echo itself, then the first canceller that reads from
// the default, then the first of all. With default "mic" and the sources "usb.echo-cancel" (master
// "usb") and "mic.echo-cancel" (master "mic"), the second is chosen.
std::optional<std::string> echoCancellingSource(const std::vector<PulseSource>& sources,
                                                const std::map<std::uint32_t, std::string>& modules,
                                                const std::string& defaultSource) {
  auto cancels = [&](const PulseSource& source) {
    if (source.monitor || source.name.empty()) return false;
    // An owner missing from the map is no obstacle: the source's name is tried next, so an empty
    // module map still allows a match.
    auto owner = modules.find(source.ownerModule);
    if (owner != modules.end() && owner->second == "module-echo-cancel") return true;
    return source.name.find("echo-cancel") != std::string::npos ||
           source.name.find("echo_cancel") != std::string::npos;
  };
  const PulseSource* first = nullptr;
  const PulseSource* ofDefault = nullptr;
  for (const auto& source : sources) {
    if (!cancels(source)) continue;
    // Returns at once, even when earlier entries have already been noted as candidates.
    if (source.name == defaultSource) return source.name;
    if (first == nullptr) first = &source;
    // An unset masterDevice equals no string, so a canceller without a known master can only
    // become `first`.
    if (ofDefault == nullptr && source.masterDevice == defaultSource) ofDefault = &source;
  }
  if (ofDefault != nullptr) return ofDefault->name;
  if (first != nullptr) return first->name;
  return std::nullopt;
}

}  // namespace quendrile::platform
