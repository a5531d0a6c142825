#include "platform/desktop/linux/x11_key_tap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/linux/x11_keymap.h"
#include "platform/dispatch/detail/work_list.h"

namespace quendrile::platform {

using x11::DisplayPtr;
using x11::ErrorTrap;

struct X11KeyTap::Impl {
  explicit Impl(Options o) : options(std::move(o)) {
    if (!options.log) options.log = standardErrorLog();
    if (!options.clock) options.clock = &dispatch::SystemClock::shared();
  }

  Options options;
  std::thread thread;
  int wake = -1;  // eventfd: commands waiting or stop asked

  std::mutex mutex;
  std::deque<std::function<void()>> commands;
  bool stopping = false;

  // Tap thread only.
  DisplayPtr display;
  Window root = 0;
  int xiOpcode = 0;
  int xtestKeyboard = -1;
  x11::Keymap keymap;
  KeyTapRequest request;
  Handler handler;
  KeyCode comboKeycode = 0;
  unsigned comboMask = 0;
  KeyCode cancelKeycode = 0;
  bool cancelWanted = false;
  bool cancelGrabbed = false;
  std::set<KeyCode> down;           // keys held, from raw events
  std::set<KeyCode> repeatedPress;  // keys whose last raw press was a repeat

  void post(std::function<void()> command) {
    {
      std::lock_guard lock(mutex);
      commands.push_back(std::move(command));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake, &one, sizeof one);
  }

  // --- tap thread ---

  std::string open() {
    display = x11::openDisplay(options.display);
    if (!display) return "cannot open the X display " + options.display;
    Display* dpy = display.get();
    root = DefaultRootWindow(dpy);
    int event = 0;
    int error = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &xiOpcode, &event, &error)) {
      return "the X server has no XInput extension";
    }
    int major = 2;
    int minor = 1;
    if (XIQueryVersion(dpy, &major, &minor) != Success) return "the X server has no XInput 2";
    int tMajor = 0;
    int tMinor = 0;
    if (!XTestQueryExtension(dpy, &event, &error, &tMajor, &tMinor)) {
      return "the X server has no XTEST extension";
    }
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy, True, &supported);
    keymap.load(dpy);
    findXtestKeyboard();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(dpy, root, &mask, 1);
    const std::string failure = grabCombo();
    XSync(dpy, False);  // the tap sees every key pressed after install returns
    return failure;
  }

  void findXtestKeyboard() {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display.get(), XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      if (devices[i].use == XISlaveKeyboard &&
          std::string(devices[i].name).find("XTEST") != std::string::npos) {
        xtestKeyboard = devices[i].deviceid;
      }
    }
    XIFreeDeviceInfo(devices);
  }

  unsigned lockVariants(int i) const {
    const unsigned locks[] = {0, LockMask, keymap.numLockMask(), LockMask | keymap.numLockMask()};
    return locks[i];
  }

  std::string grabCombo() {
    comboKeycode = 0;
    if (!request.comboKeyCode) {
      if (request.comboModifiers & key_flag::secondaryFn) {
        return "the Fn key never reaches applications on this keyboard";
      }
      return {};
    }
    const auto mask = keymap.modifierMask(request.comboModifiers, request.rightAltOnly);
    if (!mask) return "the Fn key never reaches applications on this keyboard";
    const KeyCode keycode = keymap.keycodeFor(*request.comboKeyCode);
    if (keycode == 0) return "the keyboard map has no key for the combination";
    ErrorTrap trap(display.get());
    for (int i = 0; i < 4; ++i) {
      XGrabKey(display.get(), keycode, *mask | lockVariants(i), root, False, GrabModeAsync,
               GrabModeSync);
    }
    const int error = trap.finish();
    if (error != Success) {
      for (int i = 0; i < 4; ++i) XUngrabKey(display.get(), keycode, *mask | lockVariants(i), root);
      XSync(display.get(), False);
      return error == BadAccess
                 ? "another application already holds the combination"
                 : "the X server refused the grab (error " + std::to_string(error) + ")";
    }
    comboKeycode = keycode;
    comboMask = *mask;
    return {};
  }

  void applyCancelGrab() {
    Display* dpy = display.get();
    if (cancelGrabbed && (!cancelWanted || cancelKeycode == 0)) {
      XUngrabKey(dpy, cancelKeycode, AnyModifier, root);
      XFlush(dpy);
      cancelGrabbed = false;
    }
    if (!cancelWanted || cancelGrabbed || !request.cancelKeyCode) return;
    cancelKeycode = keymap.keycodeFor(*request.cancelKeyCode);
    if (cancelKeycode == 0) return;
    ErrorTrap trap(dpy);
    XGrabKey(dpy, cancelKeycode, AnyModifier, root, False, GrabModeAsync, GrabModeSync);
    if (trap.finish() != Success) {
      options.log("the cancel key could not be taken: another application holds it");
      return;
    }
    cancelGrabbed = true;
  }

  bool grabbed(KeyCode keycode) const {
    return (comboKeycode != 0 && keycode == comboKeycode) ||
           (cancelGrabbed && keycode == cancelKeycode);
  }

  KeyEvent stamped(KeyEventType type, KeyCode keycode) const {
    KeyEvent event;
    event.type = type;
    event.keyCode = keymap.virtualKeyFor(keycode);
    event.flags = keymap.flagsOf(down);
    event.timestamp = options.clock->uptime();
    return event;
  }

  void onRaw(const XIRawEvent& raw) {
    const KeyCode keycode = static_cast<KeyCode>(raw.detail);
    const bool press = raw.evtype == XI_RawKeyPress;
    const bool repeat = press && down.count(keycode) > 0;
    if (press) {
      down.insert(keycode);
      if (repeat) {
        repeatedPress.insert(keycode);
      } else {
        repeatedPress.erase(keycode);
      }
    } else {
      down.erase(keycode);
    }
    const bool synthetic = raw.sourceid == xtestKeyboard && options.syntheticKeys &&
                           !grabbed(keycode) && options.syntheticKeys->claim(keycode, press);
    if (grabbed(keycode)) return;  // its core event follows, where it can be held back
    KeyEvent event;
    if (keymap.isModifierKey(keycode)) {
      if (repeat) return;
      event = stamped(KeyEventType::flagsChanged, keycode);
    } else {
      event = stamped(press ? KeyEventType::keyDown : KeyEventType::keyUp, keycode);
      event.autoRepeat = repeat;
    }
    event.synthetic = synthetic;
    handler(event);
  }

  void onGrabbedKey(const XKeyEvent& key) {
    const KeyCode keycode = static_cast<KeyCode>(key.keycode);
    const bool press = key.type == KeyPress;
    if (!grabbed(keycode)) return;  // another key while our grab holds the keyboard
    KeyEvent event = stamped(press ? KeyEventType::keyDown : KeyEventType::keyUp, keycode);
    event.autoRepeat = press && repeatedPress.count(keycode) > 0;
    event.synthetic = options.syntheticKeys && options.syntheticKeys->claim(keycode, press);
    const KeyVerdict verdict = handler(event);
    if (press) {
      XAllowEvents(display.get(), verdict == KeyVerdict::swallow ? AsyncKeyboard : ReplayKeyboard,
                   key.time);
      XFlush(display.get());
    }
  }

  // A changed keyboard map moves the grabs only when the keys or modifiers they need moved:
  // a grab released and taken again would let a press slip through in between. (The server
  // sends a map change whenever another keyboard device starts typing.)
  void onMappingChanged(XMappingEvent& mapping) {
    XRefreshKeyboardMapping(&mapping);
    if (mapping.request == MappingPointer) return;
    const KeyCode oldCombo = comboKeycode;
    const unsigned oldMask = comboMask;
    const unsigned oldNumLock = keymap.numLockMask();
    keymap.load(display.get());
    if (request.comboKeyCode) {
      const KeyCode newCombo = keymap.keycodeFor(*request.comboKeyCode);
      const auto newMask = keymap.modifierMask(request.comboModifiers, request.rightAltOnly);
      if (newCombo != oldCombo || newMask != oldMask || keymap.numLockMask() != oldNumLock) {
        for (int i = 0; i < 4; ++i) {
          const unsigned locks[] = {0, LockMask, oldNumLock, LockMask | oldNumLock};
          XUngrabKey(display.get(), oldCombo, oldMask | locks[i], root);
        }
        if (const std::string failure = grabCombo(); !failure.empty()) options.log(failure);
      }
    }
    if (cancelGrabbed && request.cancelKeyCode &&
        keymap.keycodeFor(*request.cancelKeyCode) != cancelKeycode) {
      cancelWanted = false;
      applyCancelGrab();
      cancelWanted = true;
      applyCancelGrab();
    }
  }

  void dispatch(XEvent& event) {
    if (event.type == GenericEvent && event.xcookie.extension == xiOpcode &&
        XGetEventData(display.get(), &event.xcookie)) {
      if (event.xcookie.evtype == XI_RawKeyPress || event.xcookie.evtype == XI_RawKeyRelease) {
        onRaw(*static_cast<XIRawEvent*>(event.xcookie.data));
      }
      XFreeEventData(display.get(), &event.xcookie);
      return;
    }
    switch (event.type) {
      case KeyPress:
      case KeyRelease:
        onGrabbedKey(event.xkey);
        break;
      case MappingNotify:
        onMappingChanged(event.xmapping);
        break;
      default:
        break;
    }
  }

  void run(std::promise<std::string> opened) {
    dispatch::detail::nameThread(kThreadName);
    const std::string failure = open();
    opened.set_value(failure);
    if (!failure.empty()) {
      display.reset();
      return;
    }
    Display* dpy = display.get();
    const int xfd = ConnectionNumber(dpy);
    for (;;) {
      std::deque<std::function<void()>> work;
      bool stop;
      {
        std::lock_guard lock(mutex);
        work.swap(commands);
        stop = stopping;
      }
      for (auto& command : work) command();
      if (stop) break;
      // XPending flushes, then moves whatever arrived into the event queue; once it answers 0
      // nothing waits in a buffer, so blocking on the socket cannot miss an event. (A separate
      // flush here could read an arriving event into the buffer and leave poll asleep.)
      while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        dispatch(event);
      }
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wake, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] auto n = read(wake, &count, sizeof count);
      }
      if (fds[0].revents & (POLLHUP | POLLERR)) {
        options.log("the X connection of the shortcut tap was lost");
        break;
      }
    }
    XUngrabKey(dpy, AnyKey, AnyModifier, root);
    XSync(dpy, False);
    display.reset();
  }

  void stopThread() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake, &one, sizeof one);
    thread.join();
    std::lock_guard lock(mutex);
    stopping = false;
    commands.clear();
  }
};

X11KeyTap::X11KeyTap(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

X11KeyTap::~X11KeyTap() {
  remove();
  if (impl_->wake >= 0) close(impl_->wake);
}

bool X11KeyTap::install(const KeyTapRequest& request, Handler handler, std::string& failure) {
  remove();
  impl_->request = request;
  impl_->handler = std::move(handler);
  impl_->cancelWanted = false;
  impl_->cancelGrabbed = false;
  impl_->down.clear();
  impl_->repeatedPress.clear();
  std::promise<std::string> opened;
  std::future<std::string> result = opened.get_future();
  impl_->thread = std::thread(
      [impl = impl_.get(), p = std::move(opened)]() mutable { impl->run(std::move(p)); });
  failure = result.get();
  if (failure.empty()) return true;
  impl_->thread.join();
  impl_->handler = nullptr;
  return false;
}

void X11KeyTap::remove() {
  impl_->stopThread();
  impl_->handler = nullptr;
}

void X11KeyTap::takeCancelKey(bool take) {
  if (!impl_->thread.joinable()) return;
  impl_->post([impl = impl_.get(), take] {
    impl->cancelWanted = take;
    impl->applyCancelGrab();
  });
}

void X11KeyTap::performAndWait(const std::function<void()>& work) {
  if (!impl_->thread.joinable() || std::this_thread::get_id() == impl_->thread.get_id()) {
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  impl_->post([&] {
    work();
    done.set_value();
  });
  finished.wait();
}

}  // namespace quendrile::platform
