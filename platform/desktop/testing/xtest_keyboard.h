// A keyboard for desktop tests: presses and releases keys on a test display through XTEST,
// as another client would, and remaps a keycode to another keysym.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/desktop/linux/x11_connection.h"

namespace quendrile::platform::testing {

class XTestKeyboard {
 public:
  explicit XTestKeyboard(const std::string& display);

  bool connected() const { return display_ != nullptr; }
  Display* display() const { return display_.get(); }
  KeyCode keycode(KeySym keysym) const;
  void press(KeySym keysym);
  void release(KeySym keysym);
  void pressCode(KeyCode keycode);
  void releaseCode(KeyCode keycode);
  // Presses the keys in order, then releases them in reverse order.
  void tap(const std::vector<KeySym>& keys);
  // Makes `keycode` produce `keysym` (the server tells every client).
  void remap(KeyCode keycode, KeySym keysym);
  // Waits until the server has handled everything sent so far.
  void sync();

 private:
  x11::DisplayPtr display_;
};

// Gives `window` the input focus as a window manager would (tests run without one); true once
// the server reports it focused. One attempt: callers wait for the window to be mapped.
bool giveInputFocus(Display* display, Window window);

}  // namespace quendrile::platform::testing
