/*
 * Runs a PulseAudio context on a threaded main loop and offers its asynchronous requests in two
 * forms. serverDefaults() blocks: its callback stores the answer and signals the loop, which wakes
 * finish(). askServerDefaults() and onServerChange() return at once and call back later on the
 * loop's thread. Code running on that thread must keep to the second form, since a wait there
 * would hold up the thread it waits for.
 */
#include "platform/audio/linux/pulse_connection.h"

#include "platform/audio/audio_input.h"

namespace quendrile::platform {
namespace {

// Wakes the constructor while it connects and, as it stays installed, finish() when the connection
// is lost later.
void signalLoop(pa_context*, void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

PulseConnection::PulseConnection(const std::string& server) {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) throw AudioInputError("PulseAudio main loop could not be created");
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quendrile");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.zembo.quendrile");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Quendrile", props);
  // The context keeps its own copy of the properties, so they are freed whether or not it was
  // created.
  pa_proplist_free(props);
  if (context_ == nullptr) {
    pa_threaded_mainloop_free(loop_);
    throw AudioInputError("PulseAudio context could not be created");
  }
  pa_context_set_state_callback(context_, signalLoop, loop_);
  std::string error;
  // The loop's thread is not running yet, so connecting needs no lock, and the state callback is
  // already in place for the first change.
  if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(),
                         PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error = pa_strerror(pa_context_errno(context_));
  } else if (pa_threaded_mainloop_start(loop_) < 0) {
    error = "PulseAudio main loop could not be started";
  } else {
    PulseLock lock(loop_);
    for (;;) {
      pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) {
        error = pa_strerror(pa_context_errno(context_));
        break;
      }
      // Waiting releases the lock and takes it again on waking. As the state is read under the
      // same lock, a change cannot slip in unnoticed between the check and the wait.
      pa_threaded_mainloop_wait(loop_);
    }
  }
  if (!error.empty()) {
    // The destructor does not run when a constructor throws, so everything is released here.
    // Stopping a loop that never started does nothing, which lets one path serve all three
    // failures; once stopped, the rest needs no lock.
    pa_threaded_mainloop_stop(loop_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
    throw AudioInputError("PulseAudio connection failed: " + error);
  }
}

PulseConnection::~PulseConnection() {
  {
    PulseLock lock(loop_);
    // Cleared before disconnecting, which changes the state and would otherwise call back into an
    // object being destroyed.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  // After the lock is released: stopping joins the loop's thread, which needs the lock to finish.
  // For the same reason a connection must not be destroyed on that thread.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::connected() const {
  return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// The operation's callback has to signal the loop, or the wait below may not wake when it
// completes. A null operation, a request that could not be sent, returns at once and leaves the
// caller's result unset.
void PulseConnection::finish(pa_operation* operation) {
  if (operation == nullptr) return;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
    if (!connected()) {
      // Once cancelled, the callback no longer runs, so it cannot write to a caller's local
      // variables after this returns.
      pa_operation_cancel(operation);
      break;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  pa_operation_unref(operation);
}

std::string PulseConnection::lastError() const { return pa_strerror(pa_context_errno(context_)); }

void PulseConnection::fail(const std::string& what) const {
  const std::string text = what + ": " + lastError();
  if (pa_context_errno(context_) == PA_ERR_ACCESS) throw AudioAccessDenied(text);
  throw AudioInputError(text);
}

namespace {

// The server's strings are valid only during the callback, so they are copied; a missing name
// stays empty.
PulseConnection::ServerDefaults defaultsOf(const pa_server_info* info) {
  PulseConnection::ServerDefaults defaults;
  if (info != nullptr) {
    if (info->default_sink_name != nullptr) defaults.sink = info->default_sink_name;
    if (info->default_source_name != nullptr) defaults.source = info->default_source_name;
  }
  return defaults;
}

// Lives on the stack of serverDefaults(), which does not return before finish() is done with the
// operation.
struct DefaultsWait {
  pa_threaded_mainloop* loop;
  std::optional<PulseConnection::ServerDefaults> result;
};

}  // namespace

void PulseConnection::askServerDefaults(std::function<void(const ServerDefaults&)> answer) {
  defaultsAnswer_ = std::move(answer);
  pa_operation* operation = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* self) {
        auto* connection = static_cast<PulseConnection*>(self);
        if (connection->defaultsAnswer_) connection->defaultsAnswer_(defaultsOf(info));
      },
      this);
  // Gives up the reference without cancelling; the answer still arrives. A failed request also
  // runs it, with both names empty, whereas serverDefaults() then gives nothing.
  if (operation != nullptr) pa_operation_unref(operation);
}

std::optional<PulseConnection::ServerDefaults> PulseConnection::serverDefaults() {
  DefaultsWait wait{loop_, std::nullopt};
  finish(pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* wait = static_cast<DefaultsWait*>(userdata);
        if (info != nullptr) wait->result = defaultsOf(info);
        pa_threaded_mainloop_signal(wait->loop, 0);
      },
      &wait));
  return wait.result;
}

void PulseConnection::onServerChange(std::function<void()> changed) {
  // There is one slot: a later call replaces the callback, while the subscription itself is made
  // once per connection.
  serverChanged_ = std::move(changed);
  if (subscribed_) return;
  subscribed_ = true;
  pa_context_set_subscribe_callback(
      context_,
      [](pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self) {
        auto* connection = static_cast<PulseConnection*>(self);
        // The event type also carries whether something was added, changed or removed; the mask
        // leaves what it concerns.
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER && connection->serverChanged_) {
          connection->serverChanged_();
        }
      },
      this);
  pa_operation* operation =
      pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr);
  if (operation != nullptr) pa_operation_unref(operation);
}

}  // namespace quendrile::platform
