/*
 * Finds the server's default sink, sorts it into an OutputKind and passes the server's change
 * events to one listener. current() and setChangeListener() both take mutex_ first and the loop's
 * lock second, and both get their connection from connection(), which replaces one that has died.
 * The listener lives in this object, not in the connection, so it outlasts a reconnect.
 */
#include "platform/audio/linux/pulse_default_output.h"

#include <cstring>
#include <utility>

#include "platform/audio/audio_input.h"
#include "platform/audio/linux/pulse_connection.h"

namespace quendrile::platform {
namespace {

// Carries the answer from the loop's callback back to the waiting caller. The loop is in it so
// that the callback can signal; kind stays empty when no sink was reported.
struct SinkKind {
  pa_threaded_mainloop* loop;
  std::optional<OutputKind> kind;
};

bool holds(const char* text, const char* word) {
  return text != nullptr && std::strstr(text, word) != nullptr;
}

// pa_proplist_gets gives null for a missing key, which strcmp must not receive; a missing property
// thus matches nothing.
bool equals(const char* text, const char* word) {
  return text != nullptr && std::strcmp(text, word) == 0;
}

// What the sink plays into: its bus or API for Bluetooth, then the active port's type (the
// jack the server switched to), then the device's form factor. A port of a server that gives
// no type is read by its name ("analog-output-headphones").
OutputKind kindOf(const pa_sink_info& sink) {
  const char* bus = pa_proplist_gets(sink.proplist, PA_PROP_DEVICE_BUS);
  const char* api = pa_proplist_gets(sink.proplist, PA_PROP_DEVICE_API);
  if (equals(bus, "bluetooth") || (api != nullptr && std::strncmp(api, "bluez", 5) == 0)) {
    return OutputKind::bluetooth;
  }
  if (const pa_sink_port_info* port = sink.active_port) {
    switch (port->type) {
      case PA_DEVICE_PORT_TYPE_HEADPHONES:
        return OutputKind::headphones;
      case PA_DEVICE_PORT_TYPE_HEADSET:
      case PA_DEVICE_PORT_TYPE_EARPIECE:
      case PA_DEVICE_PORT_TYPE_HANDSET:
        return OutputKind::headset;
      case PA_DEVICE_PORT_TYPE_UNKNOWN:
        if (holds(port->name, "headphone")) return OutputKind::headphones;
        if (holds(port->name, "headset")) return OutputKind::headset;
        break;
      // Any other port type decides nothing, so the form factor is still asked: a line port on a
      // sink with the form factor "headset" gives headset.
      default:
        break;
    }
  }
  const char* form = pa_proplist_gets(sink.proplist, PA_PROP_DEVICE_FORM_FACTOR);
  if (equals(form, "headphone")) return OutputKind::headphones;
  if (equals(form, "headset") || equals(form, "handset")) return OutputKind::headset;
  return OutputKind::other;
}

}  // namespace

PulseDefaultOutput::PulseDefaultOutput(std::string server) : server_(std::move(server)) {}

// The server callback captures this, so it is cleared under the loop's lock first. That lock is
// released before the connection it belongs to is destroyed.
PulseDefaultOutput::~PulseDefaultOutput() {
  std::lock_guard guard(mutex_);
  if (connection_) {
    PulseLock lock(connection_->loop());
    connection_->onServerChange(nullptr);
  }
  connection_.reset();
}

PulseConnection* PulseDefaultOutput::connection() {
  if (connection_) {
    PulseLock lock(connection_->loop());
    if (connection_->connected()) return connection_.get();
  }
  // The lock above has ended with its block, so the dead connection can go. If connecting fails,
  // connection_ stays null and the next call tries again.
  connection_.reset();
  try {
    connection_ = std::make_unique<PulseConnection>(server_);
  } catch (const AudioInputError&) {
    return nullptr;
  }
  PulseLock lock(connection_->loop());
  // Reads listener_ when the event arrives, so a listener set before or after this connection was
  // made is the one called.
  connection_->onServerChange([this] {
    if (listener_) listener_();
  });
  return connection_.get();
}

std::optional<OutputDevice> PulseDefaultOutput::current() {
  std::lock_guard guard(mutex_);
  PulseConnection* pulse = connection();
  if (pulse == nullptr) return std::nullopt;
  PulseLock lock(pulse->loop());
  auto defaults = pulse->serverDefaults();
  if (!defaults || defaults->sink.empty()) return std::nullopt;
  // The callback writes into this stack variable, so the query must be over before the function
  // returns.
  SinkKind found{pulse->loop(), std::nullopt};
  pulse->finish(pa_context_get_sink_info_by_name(
      pulse->context(), defaults->sink.c_str(),
      [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* found = static_cast<SinkKind*>(userdata);
        // An eol of 0 brings an entry; a positive value ends the list and a negative one reports
        // an error. Both of the latter wake the waiting thread.
        if (eol == 0 && info != nullptr) found->kind = kindOf(*info);
        if (eol != 0) pa_threaded_mainloop_signal(found->loop, 0);
      },
      &found));
  // Also reached when the sink disappeared between the two queries.
  if (!found.kind) return std::nullopt;
  return OutputDevice{defaults->sink, *found.kind};
}

void PulseDefaultOutput::setChangeListener(std::function<void()> listener) {
  // Declared before both locks and therefore destroyed after them: whatever the old listener
  // captured is released with neither lock held.
  std::function<void()> old;
  std::lock_guard guard(mutex_);
  PulseConnection* pulse = connection();
  if (pulse == nullptr) {
    // No connection means no registered callback, so mutex_ alone is enough here. Events start
    // once a later call manages to connect.
    old = std::exchange(listener_, std::move(listener));
    return;
  }
  PulseLock lock(pulse->loop());
  old = std::exchange(listener_, std::move(listener));
}

}  // namespace quendrile::platform
