/*
 * Sends the paste chord and BackSpace presses as fake key events over an X connection opened on
 * first use. The public methods take one mutex, so the connection and a whole key sequence belong
 * to one caller at a time; the private helpers rely on it being held. Keycodes are looked up
 * before anything is posted, so a false answer means no key was sent. Each sequence ends with
 * XSync: the server has then processed it, though the focused application may not have reacted
 * yet.
 */
#include "platform/desktop/linux/x11_key_synth.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace quendrile::platform {
namespace {

// Entries must be lower case and are compared whole. The size must match their number: a spare
// slot would be an empty name, which equals a missing class part.
constexpr std::array<std::string_view, 27> kTerminals{
    "xterm",      "uxterm",         "urxvt",
    "rxvt",       "gnome-terminal", "gnome-terminal-server",
    "konsole",    "xfce4-terminal", "terminator",
    "tilix",      "alacritty",      "kitty",
    "lxterminal", "qterminal",      "mate-terminal",
    "st",         "st-256color",    "foot",
    "wezterm",    "terminology",    "sakura",
    "guake",      "tilda",          "yakuake",
    "kgx",        "ptyxis",         "org.wezfurlong.wezterm"};

std::string lower(std::string_view text) {
  std::string result(text);
  // tolower is undefined for negative values, hence the unsigned char.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Caps Lock and Num Lock are left out, since pressing them again after the chord would toggle
// them.
bool isModifierKeysym(KeySym keysym) {
  switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isTerminalWindowClass(std::string_view resName, std::string_view resClass) {
  const std::string name = lower(resName);
  const std::string klass = lower(resClass);
  return std::any_of(kTerminals.begin(), kTerminals.end(),
                     [&](std::string_view t) { return t == name || t == klass; });
}

X11KeySynth::X11KeySynth(Options options) : options_(std::move(options)) {}

Display* X11KeySynth::connection() {
  // A failed open leaves the pointer null, so the next call tries again.
  if (!display_) display_ = x11::openDisplay(options_.display);
  return display_.get();
}

bool X11KeySynth::focusIsTerminal() {
  std::lock_guard lock(mutex_);
  Display* display = connection();
  return display && focusIsTerminalLocked(display);
}

bool X11KeySynth::focusIsTerminalLocked(Display* display) {
  // The nearest window with a class decides.
  bool terminal = false;
  x11::visitFocusAndAncestors(display, [&](Window window) {
    XClassHint hint{};
    // False moves the search on to the parent window.
    if (!XGetClassHint(display, window, &hint)) return false;
    terminal = isTerminalWindowClass(hint.res_name ? hint.res_name : "",
                                     hint.res_class ? hint.res_class : "");
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return true;
  });
  return terminal;
}

void X11KeySynth::post(Display* display, KeyCode keycode, bool down) {
  // Recorded before it is sent, so the record is there when the event reaches another thread.
  if (options_.syntheticKeys) options_.syntheticKeys->posting(keycode, down);
  XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
}

bool X11KeySynth::postPaste() {
  std::lock_guard lock(mutex_);
  Display* display = connection();
  if (!display) return false;
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode v = XKeysymToKeycode(display, XK_v);
  if (control == 0 || shift == 0 || v == 0) return false;
  const bool terminal = focusIsTerminalLocked(display);

  char keys[32] = {};
  XQueryKeymap(display, keys);
  std::vector<KeyCode> held;
  // One bit per keycode, starting at 8: keycode 37 is bit 5 of byte 4.
  for (int code = 8; code < 256; ++code) {
    if ((keys[code / 8] & (1 << (code % 8))) == 0) continue;
    if (isModifierKeysym(XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0))) {
      held.push_back(static_cast<KeyCode>(code));
    }
  }
  // A held Alt would otherwise turn the chord into Ctrl+Alt+V.
  for (KeyCode key : held) post(display, key, false);
  post(display, control, true);
  if (terminal) post(display, shift, true);
  post(display, v, true);
  post(display, v, false);
  if (terminal) post(display, shift, false);
  post(display, control, false);
  for (KeyCode key : held) post(display, key, true);
  XSync(display, False);
  return true;
}

bool X11KeySynth::postDeletes(int count) {
  std::lock_guard lock(mutex_);
  Display* display = connection();
  if (!display) return false;
  const KeyCode backspace = XKeysymToKeycode(display, XK_BackSpace);
  if (backspace == 0) return false;
  // A count of zero or less posts nothing and still succeeds.
  for (int i = 0; i < count; ++i) {
    post(display, backspace, true);
    post(display, backspace, false);
  }
  XSync(display, False);
  return true;
}

}  // namespace quendrile::platform
