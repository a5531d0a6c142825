// GoogleTest comes before the X headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/keysym.h>
// clang-format on

#include "platform/desktop/linux/x11_connection.h"

#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::platform::x11 {
namespace {

class ErrorTrapOnXvfb : public testing::XvfbTest<ErrorTrapOnXvfb> {
 public:
  static constexpr const char* displayName = "error-trap";
};

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// A grab another client holds is refused with BadAccess, and the trap hears of it even when
// the process's error handler was replaced after the first display opened (as Qt's X
// connection replaces it).
TEST_F(ErrorTrapOnXvfb, SeesARefusedGrabWhateverHandlerWasPutInPlaceSince) {
  auto holder = openDisplay(xvfb->name());
  auto other = openDisplay(xvfb->name());
  ASSERT_TRUE(holder && other);
  const Window root = DefaultRootWindow(other.get());
  const KeyCode escape = XKeysymToKeycode(other.get(), XK_Escape);
  XGrabKey(holder.get(), escape, Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(holder.get(), False);

  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "handler replaced" : "own handler");
    if (replaced) XSetErrorHandler(ignoreErrors);
    ErrorTrap refused(other.get());
    XGrabKey(other.get(), escape, Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
    EXPECT_EQ(refused.finish(), BadAccess);
    ErrorTrap free(other.get());
    XGrabKey(other.get(), escape, ControlMask, root, False, GrabModeAsync, GrabModeAsync);
    EXPECT_EQ(free.finish(), Success);
    XUngrabKey(other.get(), escape, ControlMask, root);
  }
}

}  // namespace
}  // namespace quendrile::platform::x11
