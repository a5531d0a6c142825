// A window manager on a test's X server, as users have one: openbox with its stock key
// bindings (among them Alt+Escape, which lowers the focused window), started for the test and
// ended with it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/testing/child_process.h"

namespace quendrile::platform::testing {

class WindowManager {
 public:
  // Starts openbox on `display` (":N") with its log in `folder`, and waits until it manages the
  // screen; when it cannot, ready() is false and why() tells the reason.
  WindowManager(const std::string& display, const std::filesystem::path& folder);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string why_;
};

}  // namespace quendrile::platform::testing
