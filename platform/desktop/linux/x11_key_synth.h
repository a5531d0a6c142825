// Keystrokes posted through XTEST into the focused window: the paste chord and BackSpace.
// The paste chord is Ctrl+V, or Ctrl+Shift+V when the focused window is a terminal emulator,
// known by its WM_CLASS (either part, any case): xterm, uxterm, urxvt, rxvt, gnome-terminal,
// gnome-terminal-server, konsole, xfce4-terminal, terminator, tilix, alacritty, kitty,
// lxterminal, qterminal, mate-terminal, st, st-256color, foot, wezterm, terminology,
// sakura, guake, tilda, yakuake, kgx, ptyxis.
// Modifiers the user still holds are released before the chord and pressed again after it;
// every key posted is recorded for the global shortcut, which then lets it pass.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/desktop/key_synth.h"
#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/synthetic_keys.h"

namespace quendrile::platform {

// Whether a WM_CLASS names a terminal emulator of the table above.
bool isTerminalWindowClass(std::string_view resName, std::string_view resClass);

class X11KeySynth final : public KeySynth {
 public:
  struct Options {
    std::string display;  // empty: $DISPLAY
    std::shared_ptr<SyntheticKeyRecord> syntheticKeys;
  };
  explicit X11KeySynth(Options options);

  bool postPaste() override;
  bool postDeletes(int count) override;
  // Whether the window with the input focus (or one of its ancestors) is a terminal.
  bool focusIsTerminal();

 private:
  Display* connection();
  bool focusIsTerminalLocked(Display* display);
  void post(Display* display, KeyCode keycode, bool down);

  Options options_;
  std::mutex mutex_;
  x11::DisplayPtr display_;
};

}  // namespace quendrile::platform
