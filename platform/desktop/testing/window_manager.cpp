/*
 * Runs openbox as a child process and follows it through the properties it keeps on the root
 * window and on its clients. The constructor opens a connection, starts the process and polls
 * until it is in charge of the screen; the member queries then read over that same connection,
 * which they use unchecked, so they need ready() to be true. The free functions work on whatever
 * connection the caller passes and look at the window tree or at one window's properties.
 */
#include "platform/desktop/testing/window_manager.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/desktop/testing/xvfb_display.h"

namespace quendrile::platform::testing {
namespace {

constexpr const char* kStockConfig = "/etc/xdg/openbox/rc.xml";

// Xlib hands format 32 items back as an array of unsigned long even where long is 64 bits wide,
// hence the cast. A property that is absent, empty or of another type gives an empty list, and at
// most 1024 values are read.
std::vector<unsigned long> cardinals(Display* display, Window window, const char* name, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                         &actualType, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    values.assign(longs, longs + count);
  }
  // Xlib allocates a buffer even for a property with no items, so it is freed whether or not the
  // values were used.
  if (data != nullptr) XFree(data);
  return values;
}

// Whether another client holds Alt+Escape on the root window (a core grab of it is refused).
bool altEscapeHeld(Display* display) {
  const Window root = DefaultRootWindow(display);
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  // A grab that another client holds is refused with an X error, which Xlib's default handler
  // answers by ending the process; the trap turns it into a result instead.
  x11::ErrorTrap trap(display);
  XGrabKey(display, escape, Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
  if (trap.finish() != Success) return true;
  // A grab that succeeded has to be given back, or this connection would keep the key from
  // openbox. The sync gets the release to the server before the next probe.
  XUngrabKey(display, escape, Mod1Mask, root);
  XSync(display, False);
  return false;
}

bool skipsPager(Display* display, Window window) {
  const Atom atom = XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False);
  const auto states = cardinals(display, window, "_NET_WM_STATE", XA_ATOM);
  return std::find(states.begin(), states.end(), atom) != states.end();
}

}  // namespace

WindowManager::WindowManager(const std::string& display, const std::filesystem::path& folder)
    : display_(x11::openDisplay(display)) {
  if (!display_) {
    why_ = "cannot open the X display " + display;
    return;
  }
  if (!std::filesystem::exists(kStockConfig)) {
    why_ = std::string(kStockConfig) + " is missing: scripts/setup installs openbox";
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string home = folder.string();
  // openbox runs its startup command once it has grabbed its keys and managed the screen;
  // until then a probe grab of Alt+Escape could take the key from it.
  const std::filesystem::path started = folder / "started";
  // A marker left by an earlier run in the same folder would pass for this openbox having started.
  std::filesystem::remove(started, ec);
  try {
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--config-file", kStockConfig, "--sm-disable",
                                 "--startup", "touch '" + started.string() + "'"},
        std::vector<std::string>{
            "DISPLAY=" + display, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
            "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"},
        (folder / "openbox.log").string());
  } catch (const std::exception& e) {
    why_ = std::string("openbox could not be started: ") + e.what();
    return;
  }
  Display* dpy = display_.get();
  // The order of the checks matters: the grab is probed last, once the marker exists and the root
  // names a manager's check window. From then on a refused grab means the binding is in place.
  ready_ = waitUntil(
      [&] {
        if (!std::filesystem::exists(started)) return false;
        const bool managing =
            !cardinals(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
        return managing && altEscapeHeld(dpy);
      },
      std::chrono::seconds(30));
  // The marker tells the two failures apart: without it the startup command never ran, with it
  // openbox ran but the root property or the key grab was not seen in time.
  if (!ready_) {
    why_ = std::string(std::filesystem::exists(started) ? "openbox did not take the screen"
                                                        : "openbox did not finish starting") +
           "; its log: " + readFile(folder / "openbox.log");
  }
}

WindowManager::~WindowManager() {
  process_.reset();
  display_.reset();
}

// A missing property and one that holds 0 both come out as 0.
Window WindowManager::activeWindow() const {
  Display* dpy = display_.get();
  const auto values = cardinals(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return values.empty() ? 0 : values.front();
}

std::vector<Window> WindowManager::stacking() const {
  Display* dpy = display_.get();
  const auto values =
      cardinals(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  return {values.begin(), values.end()};
}

// Uses a state change as a marker in the manager's event queue: the answer can only show after the
// events queued before it were handled. Each call leaves the state flipped. With skip-pager off,
// before is false and the wait ends when it reads true; the next call starts from true and waits
// for false. The result is false if no change shows within waitUntil's default 10 seconds.
bool WindowManager::caughtUp(Window managed) const {
  Display* dpy = display_.get();
  const bool before = skipsPager(dpy, managed);
  // Zeroed, so data.l[2] stays 0, which says there is no second state to change.
  XEvent toggle{};
  toggle.xclient.type = ClientMessage;
  toggle.xclient.window = managed;
  toggle.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
  toggle.xclient.format = 32;
  toggle.xclient.data.l[0] = 2;  // toggle
  toggle.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_SKIP_PAGER", False));
  toggle.xclient.data.l[3] = 1;  // asked by an application
  // The event names the client window but goes to the root with both substructure masks, the way
  // EWMH has a client's request reach the window manager.
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &toggle);
  XSync(dpy, False);
  return waitUntil([&] { return skipsPager(dpy, managed) != before; });
}

// A window that is already gone raises an X error, which the trap turns into 0. The child list
// comes with the reply and is freed unused.
Window parentOf(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  x11::ErrorTrap trap(display);
  const Status ok = XQueryTree(display, window, &root, &parent, &children, &count);
  if (children != nullptr) XFree(children);
  if (trap.finish() != Success || !ok) return 0;
  return parent;
}

pid_t windowProcess(Display* display, Window window) {
  const auto values = cardinals(display, window, "_NET_WM_PID", XA_CARDINAL);
  return values.size() == 1 ? static_cast<pid_t>(values.front()) : 0;
}

// Looks at direct children of the root only, so a client that a window manager has put inside a
// frame is not matched itself. The server lists children from bottom to top, so of several matches
// the lowest in the stack is returned.
Window viewableTopLevel(Display* display, const std::string& title, pid_t pid) {
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name && (pid == 0 || windowProcess(display, children[i]) == pid)) {
        found = children[i];
      }
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// Climbs from the window towards the root. For a client 30 in a frame 20 under the root,
// isWithin(30, 20) tests 30, then 20, and is true; isWithin(20, 30) tests 20, reaches the root and
// is false. A window that vanishes on the way has parent 0, which ends the climb.
bool isWithin(Display* display, Window window, Window ancestor) {
  const Window root = DefaultRootWindow(display);
  for (Window at = window; at != 0 && at != root; at = parentOf(display, at)) {
    if (at == ancestor) return true;
  }
  return false;
}

}  // namespace quendrile::platform::testing
