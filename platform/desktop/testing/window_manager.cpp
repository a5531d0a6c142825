#include "platform/desktop/testing/window_manager.h"

#include <chrono>
#include <exception>

#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/xvfb_display.h"
// The X headers come last: their macros clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quendrile::platform::testing {
namespace {

// A window manager that follows the freedesktop conventions names its check window on the
// root window once it manages the screen.
bool managed(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  const bool found = status == Success && data && count == 1;
  if (data) XFree(data);
  return found;
}

}  // namespace

WindowManager::WindowManager(const std::string& display, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  try {
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                              std::vector<std::string>{"DISPLAY=" + display},
                                              (folder / "openbox.log").string());
  } catch (const std::exception& error) {
    why_ = std::string("openbox could not be started: ") + error.what();
    return;
  }
  auto connection = x11::openDisplay(display);
  if (!connection) {
    why_ = "the X server " + display + " does not accept clients";
    return;
  }
  const bool up = waitUntil([&] { return process_->exited() ? true : managed(connection.get()); },
                            std::chrono::seconds(15));
  if (process_->exited()) {
    why_ = "openbox ended at once (is it installed?): " + readFile(folder / "openbox.log");
  } else if (!up) {
    why_ = "openbox did not take over the screen in time";
  }
}

WindowManager::~WindowManager() = default;

}  // namespace quendrile::platform::testing
