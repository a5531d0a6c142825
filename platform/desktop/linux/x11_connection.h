// Opening X displays safely from several threads, and catching the protocol errors of a few
// requests (a refused grab) instead of letting Xlib end the process. A broken connection ends
// the process only where the connection keeps Xlib's exit handler.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>

namespace quendrile::platform::x11 {

struct DisplayCloser {
  void operator()(Display* display) const {
    if (display) XCloseDisplay(display);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens `name` (empty: $DISPLAY); nothing when the server cannot be reached.
DisplayPtr openDisplay(const std::string& name);

// Calls `visit` for the window with the input focus, then each of its ancestors below the
// root, until `visit` answers true; answers whether it did.
bool visitFocusAndAncestors(Display* display, const std::function<bool(Window)>& visit);

// Records the protocol errors of one display from construction to finish(); errors of other
// displays are written to standard error and otherwise ignored.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server handled every request so far; the first error code seen (Success
  // when none), then stops recording.
  int finish();

 private:
  Display* display_;
  bool finished_ = false;
};

}  // namespace quendrile::platform::x11
