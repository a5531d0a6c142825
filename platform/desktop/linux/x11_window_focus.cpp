/*
 * Finds the focused window and hands focus back over a single X connection, with a mutex held for
 * the whole of each call. Reading prefers the window manager's published active window and falls
 * back to the server's input focus.
 */
#include "platform/desktop/linux/x11_window_focus.h"

#include <X11/Xatom.h>

namespace quendrile::platform {
namespace {

std::optional<Window> activeWindow(Display* display) {
  const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  if (property == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<Window> window;
  // Xlib returns format 32 data as an array of longs, so it can be read as a Window on 64-bit
  // systems too. A stored None means no active window.
  if (data && type == XA_WINDOW && format == 32 && count == 1) {
    const Window value = *reinterpret_cast<Window*>(data);
    if (value != None) window = value;
  }
  if (data) XFree(data);
  return window;
}

}  // namespace

X11WindowFocus::X11WindowFocus(const std::string& display) : display_(x11::openDisplay(display)) {}

std::optional<WindowFocus::WindowId> X11WindowFocus::focusedWindow() {
  std::lock_guard lock(mutex_);
  if (!display_) return std::nullopt;
  if (const auto active = activeWindow(display_.get())) return *active;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_.get(), &focus, &revert);
  // These values name no particular window that focus could later be returned to.
  if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display_.get()))
    return std::nullopt;
  return focus;
}

bool X11WindowFocus::focus(WindowId id) {
  std::lock_guard lock(mutex_);
  if (!display_) return false;
  Display* display = display_.get();
  const Window window = static_cast<Window>(id);
  // The window may disappear between the requests below, so the final answer comes from the trap.
  x11::ErrorTrap trap(display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) {
    trap.finish();
    return false;
  }
  // A window manager decides itself; ask it the way a pager does.
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = active;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Setting the input focus to a window that is not viewable is a BadMatch error, which would turn
  // the result into a failure.
  if (attributes.map_state == IsViewable)
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
  return trap.finish() == Success;
}

}  // namespace quendrile::platform
