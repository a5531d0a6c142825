// A thread with an X connection of its own: it reads the connection's events and runs work
// posted from other threads in between, so a backend's X state never leaves that thread.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quendrile::platform::x11 {

class EventThread {
 public:
  // Runs on the thread once the display is open: empty when ready, else why not.
  using Setup = std::function<std::string(Display*)>;
  using OnEvent = std::function<void(XEvent&)>;
  // Runs on the thread before the display closes.
  using Teardown = std::function<void(Display*)>;
  // Runs on the thread when the server went away (the thread then ends; post() refuses work
  // until the next start).
  using Lost = std::function<void()>;

  EventThread();
  ~EventThread();  // stops
  EventThread(const EventThread&) = delete;
  EventThread& operator=(const EventThread&) = delete;

  // Opens `display` (empty: $DISPLAY) on a new thread named `threadName` and runs `setup`
  // there; answers its failure (empty on success, when the thread then keeps running). A
  // connection the server breaks does not end the process: `lost` runs and the thread ends.
  std::string start(const std::string& display, const std::string& threadName, Setup setup,
                    OnEvent onEvent, Teardown teardown = nullptr, Lost lost = nullptr);
  // Runs the teardown, closes the display and joins the thread. Safe when not running.
  void stop();

  bool running() const;
  bool onThread() const;
  // Runs `work` on the thread before it reads further events. False (and dropped) while the
  // thread stops.
  bool post(std::function<void()> work);
  // Runs `work` on the thread and waits for it; at once when called there or not running.
  void performAndWait(const std::function<void()>& work);
  // On the thread: runs `work` there once `delay` has passed, unless the thread stops first;
  // a later call replaces a pending one. Waits inside pumpUntil do not run it.
  void after(std::chrono::milliseconds delay, std::function<void()> work);
  // On the thread: handles events until `done` answers true or `timeout` passed; answers
  // `done`'s last value. Lets a command wait for the server (or another client) to answer.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // On the thread: the connection.
  Display* display() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quendrile::platform::x11
