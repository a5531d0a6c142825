/*
 * Holds one key on the root window with passive grabs, trying a single XInput 2 grab for any
 * modifier state first and falling back to state-by-state grabs of both kinds. take() records
 * which kind got which state, and renew() and release() work from that record. A nonzero keycode_
 * marks the key as held, so release() zeroes it together with the lists.
 */
#include "platform/desktop/linux/x11_cancel_grab.h"

#include <X11/extensions/XInput2.h>

#include <algorithm>

#include "platform/desktop/linux/x11_connection.h"

namespace quendrile::platform::x11 {
namespace {

constexpr unsigned kStateCount = 256;  // every combination of the eight modifier bits

std::vector<XIGrabModifiers> modifiersOf(const std::vector<unsigned>& states) {
  std::vector<XIGrabModifiers> modifiers;
  modifiers.reserve(states.size());
  for (const unsigned state : states) modifiers.push_back({static_cast<int>(state), 0});
  return modifiers;
}

}  // namespace

std::vector<unsigned> CancelGrab::grabInput(Display* display,
                                            const std::vector<unsigned>& states) const {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_KeyPress);
  XISetMask(bits, XI_KeyRelease);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  std::vector<XIGrabModifiers> modifiers = modifiersOf(states);
  ErrorTrap trap(display);
  // XIGrabKeycode returns how many modifier states failed and puts those at the front of the
  // array, which is why the loop below reads the first `failed` entries. A trapped protocol error
  // rejects the request as a whole, so then every state counts as refused.
  const int failed =
      XIGrabKeycode(display, XIAllMasterDevices, keycode_, root_, XIGrabModeSync, XIGrabModeAsync,
                    False, &mask, static_cast<int>(modifiers.size()), modifiers.data());
  if (trap.finish() != Success) return states;
  std::vector<unsigned> refused;
  for (int i = 0; i < failed && i < static_cast<int>(modifiers.size()); ++i) {
    refused.push_back(static_cast<unsigned>(modifiers[i].modifiers));
  }
  return refused;
}

bool CancelGrab::grabCore(Display* display, unsigned state) const {
  ErrorTrap trap(display);
  // XGrabKey takes the pointer mode before the keyboard mode, so this freezes the keyboard and
  // leaves the pointer running, as the XInput 2 grab does.
  XGrabKey(display, keycode_, state, root_, False, GrabModeAsync, GrabModeSync);
  return trap.finish() == Success;
}

std::vector<unsigned> CancelGrab::take(Display* display, Window root, KeyCode keycode) {
  release(display);
  root_ = root;
  keycode_ = keycode;
  if (grabInput(display, {XIAnyModifier}).empty()) {
    everyState_ = true;
    return {};
  }
  // Another client holds some states through XInput 2: take the others one by one, and those
  // with core grabs.
  std::vector<unsigned> all(kStateCount);
  // Each number is its own modifier mask: 9, for example, is Shift (1) with Mod1 (8).
  for (unsigned state = 0; state < kStateCount; ++state) all[state] = state;
  const std::vector<unsigned> refusedInput = grabInput(display, all);
  std::vector<unsigned> refused;
  for (const unsigned state : all) {
    if (std::find(refusedInput.begin(), refusedInput.end(), state) == refusedInput.end()) {
      inputStates_.push_back(state);
    } else if (grabCore(display, state)) {
      coreStates_.push_back(state);
    } else {
      refused.push_back(state);
    }
  }
  return refused;
}

void CancelGrab::renew(Display* display) {
  if (!held()) return;
  if (everyState_) {
    grabInput(display, {XIAnyModifier});
    return;
  }
  if (!inputStates_.empty()) grabInput(display, inputStates_);
  for (const unsigned state : coreStates_) grabCore(display, state);
}

void CancelGrab::release(Display* display) {
  if (!held()) return;
  // When core grabs alone hold the key this list is empty, and the XInput 2 call is skipped.
  std::vector<XIGrabModifiers> modifiers =
      modifiersOf(everyState_ ? std::vector<unsigned>{XIAnyModifier} : inputStates_);
  if (!modifiers.empty()) {
    XIUngrabKeycode(display, XIAllMasterDevices, keycode_, root_,
                    static_cast<int>(modifiers.size()), modifiers.data());
  }
  for (const unsigned state : coreStates_) XUngrabKey(display, keycode_, state, root_);
  XFlush(display);
  keycode_ = 0;
  everyState_ = false;
  inputStates_.clear();
  coreStates_.clear();
}

}  // namespace quendrile::platform::x11
