#include "platform/desktop/linux/x11_connection.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace quendrile::platform::x11 {
namespace {

std::mutex gTrapMutex;
std::map<Display*, int>& traps() {
  static std::map<Display*, int> map;
  return map;
}

int onError(Display* display, XErrorEvent* error) {
  {
    std::lock_guard lock(gTrapMutex);
    auto it = traps().find(display);
    if (it != traps().end()) {
      if (it->second == Success) it->second = error->error_code;
      return 0;
    }
  }
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "quendrile: X error %s (request %d.%d)\n", text, error->request_code,
               error->minor_code);
  return 0;
}

// Xlib's own handler of a broken connection ends the process itself; this one only says so
// and leaves the decision to the display's exit handler: Xlib's (which ends the process) unless
// the connection's owner set one that lets it go on (EventThread).
int onBrokenConnection(Display* display) {
  std::fprintf(stderr, "quendrile: the connection to the X server %s broke\n",
               DisplayString(display));
  return 0;
}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(onError);
    XSetIOErrorHandler(onBrokenConnection);
  });
}

}  // namespace

DisplayPtr openDisplay(const std::string& name) {
  initialiseOnce();
  return DisplayPtr(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

bool visitFocusAndAncestors(Display* display, const std::function<bool(Window)>& visit) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window root = DefaultRootWindow(display);
  for (Window window = focus; window != None && window != PointerRoot && window != root;) {
    if (visit(window)) return true;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) break;
    if (children) XFree(children);
    window = parent;
  }
  return false;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
  initialiseOnce();
  // Xlib keeps one error handler per process, and Qt's X connection puts its own in place when
  // it opens (after ours, when a display was opened first), which would hide the errors this
  // trap waits for: ours goes back in place.
  XSetErrorHandler(onError);
  XSync(display_, False);
  std::lock_guard lock(gTrapMutex);
  traps()[display_] = Success;
}

ErrorTrap::~ErrorTrap() {
  if (!finished_) finish();
}

int ErrorTrap::finish() {
  XSync(display_, False);
  std::lock_guard lock(gTrapMutex);
  finished_ = true;
  const int code = traps()[display_];
  traps().erase(display_);
  return code;
}

}  // namespace quendrile::platform::x11
