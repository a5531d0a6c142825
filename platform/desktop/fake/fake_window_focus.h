// A scriptable focused window with a record of every focus request.
#pragma once

#include <vector>

#include "platform/desktop/window_focus.h"

namespace quendrile::platform {

class FakeWindowFocus final : public WindowFocus {
 public:
  std::optional<WindowId> focused;
  std::vector<WindowId> requests;

  std::optional<WindowId> focusedWindow() override { return focused; }
  bool focus(WindowId window) override {
    requests.push_back(window);
    focused = window;
    return true;
  }
};

}  // namespace quendrile::platform
