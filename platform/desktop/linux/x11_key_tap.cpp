#include "platform/desktop/linux/x11_key_tap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/desktop/linux/x11_cancel_grab.h"
#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/linux/x11_event_thread.h"
#include "platform/desktop/linux/x11_keymap.h"

namespace quendrile::platform {

using x11::ErrorTrap;

struct X11KeyTap::Impl {
  explicit Impl(Options o) : options(std::move(o)) {
    if (!options.log) options.log = standardErrorLog();
    if (!options.clock) options.clock = &dispatch::SystemClock::shared();
  }

  Options options;
  x11::EventThread events;

  // Tap thread only.
  Window root = 0;
  int xiOpcode = 0;
  int xtestKeyboard = -1;
  x11::Keymap keymap;
  KeyTapRequest request;
  Handler handler;
  CancelKeyWatcher cancelWatcher;  // set before install
  KeyCode comboKeycode = 0;
  unsigned comboMask = 0;
  bool cancelWanted = false;
  x11::CancelGrab cancel;
  std::optional<bool> cancelHeldElsewhere;  // as last told to the watcher
  std::set<int> keyboards;                  // devices whose raw events count
  std::set<KeyCode> down;                   // keys held, from raw events
  std::set<KeyCode> repeatedPress;          // keys whose last raw press was a repeat
  KeyCode breakKeycode = 0;                 // the key breakLoneModifier posts
  int breakEvents = 0;                      // its raw events still to come
  bool silentKeyMissingLogged = false;

  // Connecting again after the server went away: a thread of its own waits for `broken`.
  std::mutex reconnectMutex;
  std::condition_variable reconnectWake;
  bool broken = false;  // under reconnectMutex
  bool quit = false;    // under reconnectMutex
  std::thread reconnector;
  // Held while the connection is replaced, and by calls from other threads that use it.
  std::mutex lifecycle;

  std::string start() {
    down.clear();
    repeatedPress.clear();
    breakEvents = 0;
    cancelWanted = false;
    cancel = x11::CancelGrab();
    cancelHeldElsewhere.reset();
    return events.start(
        options.display, kThreadName, [this](Display* display) { return open(display); },
        [this](XEvent& event) { dispatch(event); }, [this](Display* display) { teardown(display); },
        [this] { onLost(); });
  }

  // On the tap thread, as it ends: a held press ends, and the reconnector is woken.
  void onLost() {
    const std::string reason =
        "the connection to the X server " +
        (options.display.empty() ? std::string("$DISPLAY") : options.display) + " broke";
    options.log("[quendrile] the shortcut stopped: " + reason + "; connecting again");
    if (handler) {
      KeyEvent event;
      event.type = KeyEventType::tapDisabled;
      event.timestamp = options.clock->uptime();
      handler(event);
    }
    if (options.lost) options.lost(reason);
    std::lock_guard lock(reconnectMutex);
    broken = true;
    reconnectWake.notify_all();
  }

  void reconnectLoop() {
    std::unique_lock lock(reconnectMutex);
    for (;;) {
      reconnectWake.wait(lock, [&] { return quit || broken; });
      if (quit) return;
      auto pause = options.firstRetry;
      for (;;) {
        if (reconnectWake.wait_for(lock, pause, [&] { return quit; })) return;
        std::string failure;
        {
          lock.unlock();
          std::lock_guard replacing(lifecycle);
          events.stop();
          failure = start();
          lock.lock();
        }
        if (failure.empty()) break;
        pause = std::min(pause * 2, options.mostRetry);
      }
      broken = false;
      options.log("[quendrile] the shortcut works again");
      if (options.restored) options.restored();
    }
  }

  void stopReconnecting() {
    {
      std::lock_guard lock(reconnectMutex);
      quit = true;
      reconnectWake.notify_all();
    }
    if (reconnector.joinable()) reconnector.join();
    std::lock_guard lock(reconnectMutex);
    quit = false;
    broken = false;
  }

  // --- tap thread ---

  Display* dpy() const { return events.display(); }

  std::string open(Display* display) {
    root = DefaultRootWindow(display);
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error)) {
      return "the X server has no XInput extension";
    }
    int major = 2;
    int minor = 1;
    if (XIQueryVersion(display, &major, &minor) != Success) return "the X server has no XInput 2";
    int tMajor = 0;
    int tMinor = 0;
    if (!XTestQueryExtension(display, &event, &error, &tMajor, &tMinor)) {
      return "the X server has no XTEST extension";
    }
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    keymap.load(display);
    findKeyboards();
    // Raw events of the keyboards themselves, not of the master device they type through: the
    // server keeps the master's raw events from the client whose grab is active, so a press
    // released while our grab holds the keyboard would never come back up.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, sizeof bits, bits};
    XISelectEvents(display, root, &mask, 1);
    std::string failure = grabCombo();
    if (failure.empty()) probeCancelKey();
    return failure;  // the thread syncs: the tap sees every key pressed after install
  }

  // The keyboards attached to a master device (a floating one types into no window), and the
  // one XTEST types through.
  void findKeyboards() {
    keyboards.clear();
    xtestKeyboard = -1;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(dpy(), XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      if (devices[i].use != XISlaveKeyboard) continue;
      keyboards.insert(devices[i].deviceid);
      if (std::string(devices[i].name).find("XTEST") != std::string::npos) {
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
    ErrorTrap trap(dpy());
    for (int i = 0; i < 4; ++i) {
      XGrabKey(dpy(), keycode, *mask | lockVariants(i), root, False, GrabModeAsync, GrabModeSync);
    }
    const int error = trap.finish();
    if (error != Success) {
      for (int i = 0; i < 4; ++i) XUngrabKey(dpy(), keycode, *mask | lockVariants(i), root);
      XSync(dpy(), False);
      return error == BadAccess
                 ? "another application already holds the combination"
                 : "the X server refused the grab (error " + std::to_string(error) + ")";
    }
    comboKeycode = keycode;
    comboMask = *mask;
    return {};
  }

  // Takes the cancel key while it is wanted, gives it back when not.
  void applyCancelGrab() {
    if (cancel.held() && !cancelWanted) {
      cancel.release(dpy());
      return;
    }
    if (!cancelWanted || cancel.held() || !request.cancelKeyCode) return;
    const KeyCode keycode = keymap.keycodeFor(*request.cancelKeyCode);
    if (keycode == 0) return;
    tellCancelKey(cancel.take(dpy(), root, keycode));
    renewCancelGrab();
  }

  // Whether the cancel key can be taken, answered once the tap is installed, before any
  // dictation: taken and given back at once. A press in between reaches the focused window.
  void probeCancelKey() {
    if (!request.cancelKeyCode) return;
    const KeyCode keycode = keymap.keycodeFor(*request.cancelKeyCode);
    if (keycode == 0) return;
    tellCancelKey(cancel.take(dpy(), root, keycode));
    cancel.release(dpy());
  }

  // Window managers grab their keys again after a keyboard-map change, and the server offers
  // a press to the grab made last: renewed every tenth of a second while held.
  void renewCancelGrab() {
    events.after(std::chrono::milliseconds(100), [this] {
      if (!cancel.held()) return;
      cancel.renew(dpy());
      renewCancelGrab();
    });
  }

  // Tells the watcher whether another application keeps the cancel key in a state that
  // matters: alone, or with the combination's modifiers (held in hold-to-talk), whatever the
  // lock keys. Other states are only logged.
  void tellCancelKey(const std::vector<unsigned>& refused) {
    const unsigned locks = LockMask | keymap.numLockMask();
    const unsigned comboMask =
        keymap.modifierMask(request.comboModifiers, request.rightAltOnly).value_or(0);
    bool matters = false;
    for (const unsigned state : refused) {
      const unsigned held = state & ~locks;
      matters = matters || held == 0 || held == comboMask;
    }
    if (cancelHeldElsewhere == matters) return;
    cancelHeldElsewhere = matters;
    if (!refused.empty()) {
      options.log("[quendrile] the cancel key could not be taken in " +
                  std::to_string(refused.size()) + " modifier state(s): another application " +
                  "holds it" +
                  (matters ? ", also when it is pressed alone or with the shortcut" : ""));
    }
    if (cancelWatcher) cancelWatcher(matters);
  }

  bool grabbed(KeyCode keycode) const {
    return (comboKeycode != 0 && keycode == comboKeycode) ||
           (cancel.held() && keycode == cancel.keycode());
  }

  KeyEvent stamped(KeyEventType type, KeyCode keycode) const {
    KeyEvent event;
    event.type = type;
    event.keyCode = keymap.virtualKeyFor(keycode);
    event.flags = keymap.flagsOf(down);
    event.timestamp = options.clock->uptime();
    return event;
  }

  // A key without a symbol, down and up, while the combination's modifiers are held:
  // applications see another key in between, so the modifiers' release is no lone tap. No
  // desktop binding can name such a key (a Control tap, by contrast, shows the pointer on some
  // desktops), and it types nothing. Posted through XTEST, as a keyboard would, so every
  // toolkit's key handling sees it.
  void breakLoneModifier() {
    const KeyCode chosen = keymap.silentKeycode();
    if (chosen == 0) {
      if (!silentKeyMissingLogged) {
        options.log(
            "[quendrile] every key of the keyboard map has a symbol: a lone modifier "
            "shortcut may open a menu bar when it is released");
        silentKeyMissingLogged = true;
      }
      return;
    }
    if (down.count(chosen) > 0) return;
    // Events of an earlier break that have not come back yet are still expected.
    breakEvents = chosen == breakKeycode ? breakEvents + 2 : 2;
    breakKeycode = chosen;
    XTestFakeKeyEvent(dpy(), chosen, True, CurrentTime);
    XTestFakeKeyEvent(dpy(), chosen, False, CurrentTime);
    XFlush(dpy());
  }

  void onRaw(const XIRawEvent& raw) {
    const KeyCode keycode = static_cast<KeyCode>(raw.detail);
    const bool press = raw.evtype == XI_RawKeyPress;
    if (breakEvents > 0 && keycode == breakKeycode &&
        (xtestKeyboard < 0 || raw.sourceid == xtestKeyboard)) {
      --breakEvents;  // our own break key: no key the user pressed
      return;
    }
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

  // A key event that came through one of our grabs. `allow` lets the keyboard the grab froze
  // go on, with the press replayed to the focused window (true) or kept from it.
  void onTakenKey(KeyCode keycode, bool press, const std::function<void(bool replay)>& allow) {
    if (!grabbed(keycode)) {
      // Another key while our grab holds the keyboard, or a press the server froze for a grab
      // given up since (the cancel key as a dictation ends): the press goes on to the focused
      // window, so the keyboard is never left frozen. Ignored when nothing is frozen.
      if (press) allow(true);
      return;
    }
    KeyEvent event = stamped(press ? KeyEventType::keyDown : KeyEventType::keyUp, keycode);
    event.autoRepeat = press && repeatedPress.count(keycode) > 0;
    event.synthetic = options.syntheticKeys && options.syntheticKeys->claim(keycode, press);
    const KeyVerdict verdict = handler(event);
    if (press) allow(verdict != KeyVerdict::swallow);
  }

  void onGrabbedKey(const XKeyEvent& key) {
    onTakenKey(static_cast<KeyCode>(key.keycode), key.type == KeyPress, [&](bool replay) {
      XAllowEvents(dpy(), replay ? ReplayKeyboard : AsyncKeyboard, key.time);
      XFlush(dpy());
    });
  }

  void onGrabbedDeviceKey(const XIDeviceEvent& key) {
    onTakenKey(static_cast<KeyCode>(key.detail), key.evtype == XI_KeyPress, [&](bool replay) {
      XIAllowEvents(dpy(), key.deviceid, replay ? XIReplayDevice : XIAsyncDevice, key.time);
      XFlush(dpy());
    });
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
    keymap.load(dpy());
    if (request.comboKeyCode) {
      const KeyCode newCombo = keymap.keycodeFor(*request.comboKeyCode);
      const auto newMask = keymap.modifierMask(request.comboModifiers, request.rightAltOnly);
      if (newCombo != oldCombo || newMask != oldMask || keymap.numLockMask() != oldNumLock) {
        for (int i = 0; i < 4; ++i) {
          const unsigned locks[] = {0, LockMask, oldNumLock, LockMask | oldNumLock};
          XUngrabKey(dpy(), oldCombo, oldMask | locks[i], root);
        }
        if (const std::string failure = grabCombo(); !failure.empty()) options.log(failure);
      }
    }
    if (cancel.held() && request.cancelKeyCode) {
      if (keymap.keycodeFor(*request.cancelKeyCode) != cancel.keycode()) {
        cancelWanted = false;
        applyCancelGrab();
        cancelWanted = true;
        applyCancelGrab();
      } else {
        cancel.renew(dpy());
      }
    }
  }

  void dispatch(XEvent& event) {
    if (event.type == GenericEvent && event.xcookie.extension == xiOpcode &&
        XGetEventData(dpy(), &event.xcookie)) {
      if (event.xcookie.evtype == XI_RawKeyPress || event.xcookie.evtype == XI_RawKeyRelease) {
        const auto& raw = *static_cast<XIRawEvent*>(event.xcookie.data);
        if (keyboards.count(raw.deviceid) > 0) onRaw(raw);
      } else if (event.xcookie.evtype == XI_KeyPress || event.xcookie.evtype == XI_KeyRelease) {
        onGrabbedDeviceKey(*static_cast<XIDeviceEvent*>(event.xcookie.data));
      } else if (event.xcookie.evtype == XI_HierarchyChanged) {
        findKeyboards();
      }
      XFreeEventData(dpy(), &event.xcookie);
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

  void teardown(Display* display) {
    cancel.release(display);
    XUngrabKey(display, AnyKey, AnyModifier, root);
  }
};

X11KeyTap::X11KeyTap(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

X11KeyTap::~X11KeyTap() { remove(); }

bool X11KeyTap::install(const KeyTapRequest& request, Handler handler, std::string& failure) {
  remove();
  Impl& impl = *impl_;
  impl.request = request;
  impl.handler = std::move(handler);
  failure = impl.start();
  if (!failure.empty()) {
    impl.handler = nullptr;
    return false;
  }
  impl.reconnector = std::thread([&impl] { impl.reconnectLoop(); });
  return true;
}

void X11KeyTap::remove() {
  impl_->stopReconnecting();
  impl_->events.stop();
  impl_->handler = nullptr;
}

void X11KeyTap::takeCancelKey(bool take) {
  impl_->events.post([impl = impl_.get(), take] {
    impl->cancelWanted = take;
    impl->applyCancelGrab();
  });
}

void X11KeyTap::watchCancelKey(CancelKeyWatcher watcher) {
  impl_->cancelWatcher = std::move(watcher);
}

void X11KeyTap::breakLoneModifier() {
  if (impl_->events.onThread()) impl_->breakLoneModifier();
}

void X11KeyTap::performAndWait(const std::function<void()>& work) {
  if (impl_->events.onThread()) return work();
  std::lock_guard lock(impl_->lifecycle);
  impl_->events.performAndWait(work);
}

}  // namespace quendrile::platform
