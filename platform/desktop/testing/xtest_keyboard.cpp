/*
 * Sends fake key events over one connection and syncs after each, so the server has taken one key
 * before the next is sent. The keysym calls look up a keycode and go through the keycode calls.
 * connected() must be true first, as the connection is used unchecked.
 */
#include "platform/desktop/testing/xtest_keyboard.h"

#include <X11/extensions/XTest.h>

namespace quendrile::platform::testing {

XTestKeyboard::XTestKeyboard(const std::string& display) : display_(x11::openDisplay(display)) {}

KeyCode XTestKeyboard::keycode(KeySym keysym) const {
  return XKeysymToKeycode(display_.get(), keysym);
}

void XTestKeyboard::press(KeySym keysym) { pressCode(keycode(keysym)); }

void XTestKeyboard::release(KeySym keysym) { releaseCode(keycode(keysym)); }

void XTestKeyboard::pressCode(KeyCode keycode) {
  XTestFakeKeyEvent(display_.get(), keycode, True, CurrentTime);
  sync();
}

void XTestKeyboard::releaseCode(KeyCode keycode) {
  XTestFakeKeyEvent(display_.get(), keycode, False, CurrentTime);
  sync();
}

void XTestKeyboard::tap(const std::vector<KeySym>& keys) {
  for (KeySym key : keys) press(key);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) release(*it);
}

void XTestKeyboard::remap(KeyCode keycode, KeySym keysym) {
  KeySym syms[1] = {keysym};
  XChangeKeyboardMapping(display_.get(), keycode, 1, syms, 1);
  sync();
}

void XTestKeyboard::sync() { XSync(display_.get(), False); }

bool giveInputFocus(Display* display, Window window) {
  // The server refuses focus to a window that is not viewable with an error, caught here as false;
  // reading the focus back then confirms where it went.
  x11::ErrorTrap trap(display);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  if (trap.finish() != Success) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus == window;
}

}  // namespace quendrile::platform::testing
