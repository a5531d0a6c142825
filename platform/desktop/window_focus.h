// The desktop window that holds the keyboard focus, and handing the focus back to a window
// later (a panel of ours that took the focus returns it to where the user was typing).
#pragma once

#include <cstdint>
#include <optional>

namespace quendrile::platform {

class WindowFocus {
 public:
  using WindowId = std::uint64_t;

  virtual ~WindowFocus() = default;
  // The window with the focus; nothing when none has it.
  virtual std::optional<WindowId> focusedWindow() = 0;
  // Asks for the focus to go to `window`; false when it no longer exists.
  virtual bool focus(WindowId window) = 0;
};

}  // namespace quendrile::platform
