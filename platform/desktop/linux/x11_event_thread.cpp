#include "platform/desktop/linux/x11_event_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/desktop/linux/x11_connection.h"
#include "platform/dispatch/detail/work_list.h"

namespace quendrile::platform::x11 {

struct EventThread::State {
  std::thread thread;
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::mutex mutex;
  std::deque<std::function<void()>> work;
  bool stopping = false;
  bool ended = false;  // the thread ended by itself: the server went away
  DisplayPtr display;  // the thread's
  OnEvent onEvent;
  Teardown teardown;
  Lost lost;
  std::atomic<bool> broken{false};  // set by Xlib's I/O error exit handler, on the thread
  // The work of after(), on the thread only.
  std::optional<std::chrono::steady_clock::time_point> due;
  std::function<void()> dueWork;

  // Xlib ends the process when a connection breaks unless this handler returns; it marks the
  // connection, which Xlib then refuses to use further.
  static void onBrokenConnection(Display*, void* state) {
    static_cast<State*>(state)->broken = true;
  }

  void signal() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake, &one, sizeof one);
  }

  // Handles what has arrived. XPending flushes, then moves whatever arrived into the event
  // queue; once it answers 0 nothing waits in a buffer, so blocking on the socket afterwards
  // cannot miss an event (a separate flush could read one into the buffer and leave poll
  // asleep).
  void drain() {
    Display* dpy = display.get();
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      onEvent(event);
    }
  }

  // Waits for the connection or the wake-up; false when the connection is gone.
  bool waitForInput(int timeoutMs) {
    pollfd fds[2] = {{ConnectionNumber(display.get()), POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] auto n = read(wake, &count, sizeof count);
    }
    return (fds[0].revents & (POLLHUP | POLLERR)) == 0;
  }

  // Runs the work of after() once its time has come.
  void runDue() {
    if (!due || std::chrono::steady_clock::now() < *due) return;
    due.reset();
    auto task = std::move(dueWork);
    dueWork = nullptr;
    if (task) task();
  }

  // How long a wait may last before the work of after() is due: -1 when nothing waits.
  int untilDue() const {
    if (!due) return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }

  void run() {
    for (;;) {
      std::deque<std::function<void()>> pending;
      bool stop;
      {
        std::lock_guard lock(mutex);
        pending.swap(work);
        stop = stopping;
      }
      for (auto& task : pending) task();
      if (stop || broken) break;
      runDue();
      drain();
      if (broken) break;
      if (!waitForInput(untilDue())) {
        broken = true;
        break;
      }
    }
    if (broken) {
      {
        std::lock_guard lock(mutex);
        ended = true;
        work.clear();
      }
      display.reset();
      if (lost) lost();
      return;
    }
    if (teardown) teardown(display.get());
    XSync(display.get(), False);
    display.reset();
  }
};

EventThread::EventThread() : state_(std::make_unique<State>()) {}

EventThread::~EventThread() {
  stop();
  close(state_->wake);
}

std::string EventThread::start(const std::string& display, const std::string& threadName,
                               Setup setup, OnEvent onEvent, Teardown teardown, Lost lost) {
  stop();
  {
    std::lock_guard lock(state_->mutex);
    state_->work.clear();  // nothing posted while stopped runs on the new thread
  }
  state_->due.reset();
  state_->dueWork = nullptr;
  state_->onEvent = std::move(onEvent);
  state_->teardown = std::move(teardown);
  state_->lost = std::move(lost);
  state_->broken = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->ended = false;
  }
  std::promise<std::string> opened;
  std::future<std::string> result = opened.get_future();
  state_->thread = std::thread([state = state_.get(), display, threadName, setup = std::move(setup),
                                opened = std::move(opened)]() mutable {
    dispatch::detail::nameThread(threadName);
    state->display = openDisplay(display);
    if (!state->display) {
      opened.set_value("cannot open the X display " + (display.empty() ? "$DISPLAY" : display));
      return;
    }
    XSetIOErrorExitHandler(state->display.get(), &State::onBrokenConnection, state);
    std::string failure = setup(state->display.get());
    if (failure.empty()) XSync(state->display.get(), False);
    const bool ready = failure.empty();
    opened.set_value(std::move(failure));
    if (ready) {
      state->run();
    } else {
      state->display.reset();
    }
  });
  std::string failure = result.get();
  if (!failure.empty()) state_->thread.join();
  return failure;
}

void EventThread::stop() {
  if (!state_->thread.joinable()) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->signal();
  state_->thread.join();
  std::lock_guard lock(state_->mutex);
  state_->stopping = false;
  state_->work.clear();
}

bool EventThread::running() const { return state_->thread.joinable(); }

bool EventThread::onThread() const {
  return state_->thread.joinable() && std::this_thread::get_id() == state_->thread.get_id();
}

bool EventThread::post(std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping || state_->ended) return false;
    state_->work.push_back(std::move(work));
  }
  state_->signal();
  return true;
}

void EventThread::performAndWait(const std::function<void()>& work) {
  if (!running() || onThread()) {
    work();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  if (!post([&work, done] {
        work();
        done->set_value();
      })) {
    return;
  }
  finished.wait();
}

void EventThread::after(std::chrono::milliseconds delay, std::function<void()> work) {
  state_->due = std::chrono::steady_clock::now() + delay;
  state_->dueWork = std::move(work);
}

bool EventThread::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    state_->drain();
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return done();
    if (state_->broken) return done();
    if (!state_->waitForInput(static_cast<int>(left.count()))) {
      state_->broken = true;
      return done();
    }
  }
}

Display* EventThread::display() const { return state_->display.get(); }

}  // namespace quendrile::platform::x11
