#include "platform/audio/linux/pulse_connection.h"

#include "platform/audio/audio_input.h"

namespace quendrile::platform {
namespace {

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
  pa_proplist_free(props);
  if (context_ == nullptr) {
    pa_threaded_mainloop_free(loop_);
    throw AudioInputError("PulseAudio context could not be created");
  }
  pa_context_set_state_callback(context_, signalLoop, loop_);
  std::string error;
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
      pa_threaded_mainloop_wait(loop_);
    }
  }
  if (!error.empty()) {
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
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::connected() const {
  return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseConnection::finish(pa_operation* operation) {
  if (operation == nullptr) return;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
    if (!connected()) {
      pa_operation_cancel(operation);
      break;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  pa_operation_unref(operation);
}

std::string PulseConnection::lastError() const { return pa_strerror(pa_context_errno(context_)); }

}  // namespace quendrile::platform
