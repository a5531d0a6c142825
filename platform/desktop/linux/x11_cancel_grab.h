// The cancel key taken from every application, window manager included, while a dictation is
// live: passive grabs on the root window in every modifier state, renewed while held.
//
// The grab is made through XInput 2, which a window manager's core grab of the same key with
// a modifier (Alt+Escape) does not refuse; a state another client holds through XInput 2 is
// taken with a core grab, which that one does not refuse either. Where both kinds overlap, the
// X server offers a press to the grab made last, and window managers grab their keys again
// after every keyboard-map change, so the holder renews its grabs (renew()) to stay the last.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace quendrile::platform::x11 {

class CancelGrab {
 public:
  // Takes `keycode` on `root` in every modifier state (synchronous keyboard); answers the
  // states that stay with another client. Releases an earlier key first.
  std::vector<unsigned> take(Display* display, Window root, KeyCode keycode);
  // Grabs again what is held, so that it is the last grab made on the key.
  void renew(Display* display);
  // Gives the key back; safe when nothing is held.
  void release(Display* display);

  bool held() const { return keycode_ != 0; }
  KeyCode keycode() const { return keycode_; }

 private:
  // XInput 2 grabs of `states` (XIAnyModifier for every state); answers the refused ones.
  std::vector<unsigned> grabInput(Display* display, const std::vector<unsigned>& states) const;
  // A core grab of one state; false when refused.
  bool grabCore(Display* display, unsigned state) const;

  Window root_ = 0;
  KeyCode keycode_ = 0;
  bool everyState_ = false;            // one XInput 2 grab for any modifier state
  std::vector<unsigned> inputStates_;  // else these states through XInput 2
  std::vector<unsigned> coreStates_;   // and these through core grabs
};

}  // namespace quendrile::platform::x11
