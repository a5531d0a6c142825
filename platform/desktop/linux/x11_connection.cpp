#include "platform/desktop/linux/x11_connection.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace quendrile::platform::x11 {
namespace {

std::mutex gTrapMutex;
std::map<Display*, int>& traps() {
  static std::map<Display*, int> map;
  return map;
}

int onError(Display* display, XErrorEvent* error) {
  {
    std::lock_guard lock(gTrapMutex);
    auto it = traps().find(display);
    if (it != traps().end()) {
      if (it->second == Success) it->second = error->error_code;
      return 0;
    }
  }
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "quendrile: X error %s (request %d.%d)\n", text, error->request_code,
               error->minor_code);
  return 0;
}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(onError);
  });
}

}  // namespace

DisplayPtr openDisplay(const std::string& name) {
  initialiseOnce();
  return DisplayPtr(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
  initialiseOnce();
  XSync(display_, False);
  std::lock_guard lock(gTrapMutex);
  traps()[display_] = Success;
}

ErrorTrap::~ErrorTrap() {
  if (!finished_) finish();
}

int ErrorTrap::finish() {
  XSync(display_, False);
  std::lock_guard lock(gTrapMutex);
  finished_ = true;
  const int code = traps()[display_];
  traps().erase(display_);
  return code;
}

}  // namespace quendrile::platform::x11
