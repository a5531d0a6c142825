// One connection to a PulseAudio server with its own threaded main loop, and the helpers
// to wait for operations. Every use of the context holds the loop's lock (PulseLock).
#pragma once

#include <pulse/pulseaudio.h>

#include <functional>
#include <optional>
#include <string>

namespace quendrile::platform {

class PulseConnection {
 public:
  // Connects to `server` (a PulseAudio server string; empty for the user's own server)
  // without spawning a daemon. Throws AudioInputError with the server's reason.
  explicit PulseConnection(const std::string& server);
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }

  // With the lock held: whether the context is still connected.
  bool connected() const;
  // With the lock held: waits until `operation` has finished and releases it.
  void finish(pa_operation* operation);
  // With the lock held: the context's last error as text.
  std::string lastError() const;
  // With the lock held: throws AudioInputError (AudioAccessDenied for an access error) with
  // `what`, ": " and the context's last error.
  [[noreturn]] void fail(const std::string& what) const;

  // The server's default sink and source ("" when it has none).
  struct ServerDefaults {
    std::string sink;
    std::string source;
  };
  // With the lock held: asks the server and waits; nothing when it does not answer.
  std::optional<ServerDefaults> serverDefaults();
  // With the lock held: asks the server without waiting; `answer` runs on the loop's thread
  // with the lock held (a later ask replaces it for every answer still to come).
  void askServerDefaults(std::function<void(const ServerDefaults&)> answer);

  // With the lock held: calls `changed` on the loop's thread, with the lock held, after every
  // change of the server's settings (its defaults among them); nothing stops the
  // notifications.
  void onServerChange(std::function<void()> changed);

 private:
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::function<void()> serverChanged_;
  std::function<void(const ServerDefaults&)> defaultsAnswer_;
  bool subscribed_ = false;
};

class PulseLock {
 public:
  explicit PulseLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~PulseLock() { pa_threaded_mainloop_unlock(loop_); }
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace quendrile::platform
