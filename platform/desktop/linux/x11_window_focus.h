// The focused window on an X server: the window manager's active window when it publishes
// one, else the input focus; focus is handed back through the window manager and directly.
// Callable from any thread: one connection serves the calls in turn.
#pragma once

#include <mutex>
#include <string>

#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/window_focus.h"

namespace quendrile::platform {

class X11WindowFocus : public WindowFocus {
 public:
  // Connects to `display` (empty: $DISPLAY); without a server every answer is empty.
  explicit X11WindowFocus(const std::string& display = {});

  std::optional<WindowId> focusedWindow() override;
  bool focus(WindowId window) override;

 private:
  std::mutex mutex_;
  x11::DisplayPtr display_;
};

}  // namespace quendrile::platform
