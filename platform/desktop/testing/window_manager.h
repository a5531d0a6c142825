// A window manager for desktop tests: openbox from Debian with its stock key bindings (among
// them Alt+Escape, which lowers the active window and takes its focus), on a test's display,
// and what a test reads of its doings: the active window and the stacking order.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/linux/x11_connection.h"
#include "platform/testing/child_process.h"

namespace quendrile::platform::testing {

class WindowManager {
 public:
  // Starts openbox on `display` with the system's stock configuration, its log and settings in
  // `folder`; ready() once it manages the screen and holds its Alt+Escape binding.
  WindowManager(const std::string& display, const std::filesystem::path& folder);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }

  // The client window the manager calls active (_NET_ACTIVE_WINDOW), 0 when none.
  Window activeWindow() const;
  // The managed client windows from bottom to top (_NET_CLIENT_LIST_STACKING).
  std::vector<Window> stacking() const;
  // Returns once the manager has handled everything sent to it before the call: it is asked
  // to change a state of `managed` (a client window it manages) and the change is awaited.
  bool caughtUp(Window managed) const;

 private:
  x11::DisplayPtr display_;
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
  std::string why_;
};

// Whether `window` is `ancestor` or lies inside it.
bool isWithin(Display* display, Window window, Window ancestor);
// The parent of `window`, 0 when it has none or is gone.
Window parentOf(Display* display, Window window);
// The process that owns `window`, as its _NET_WM_PID says; 0 when it does not say.
pid_t windowProcess(Display* display, Window window);
// The viewable child of the root window titled `title` (and, when `pid` is not 0, owned by that
// process), or 0.
Window viewableTopLevel(Display* display, const std::string& title, pid_t pid = 0);

}  // namespace quendrile::platform::testing
