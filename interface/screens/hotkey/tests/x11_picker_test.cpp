// The picker on a real X server: key events as the server sends them reach it through Qt and
// are named from the server's keyboard map, so Shift or AltGr held never changes a key's name.
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::screens::hotkey {
namespace {

using platform::testing::ChildProcess;
using platform::testing::readFile;
using platform::testing::waitUntil;
using namespace std::chrono_literals;

class X11PickerTest : public platform::testing::XvfbTest<X11PickerTest> {
 public:
  static constexpr const char* displayName = "hotkey-picker";

 protected:
  // The checks the host was asked for, in order.
  std::vector<std::string> checks() const {
    std::vector<std::string> out;
    const std::string text = readFile(log);
    std::size_t at = 0;
    while ((at = text.find("check ", at)) != std::string::npos) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at + 6, end - at - 6));
      at = end;
    }
    return out;
  }

  std::filesystem::path log;
};

TEST_F(X11PickerTest, NamesKeysFromTheServersKeyboardMap) {
  platform::testing::XTestKeyboard keyboard(xvfb->name());
  ASSERT_TRUE(keyboard.connected());
  // The right Alt key as AltGr, as on most European layouts.
  const KeyCode rightAlt = keyboard.keycode(XK_Alt_R);
  ASSERT_NE(rightAlt, 0);
  keyboard.remap(rightAlt, XK_ISO_Level3_Shift);
  keyboard.sync();

  log = xvfb->folder() / "host.log";
  std::vector<std::string> env = xvfb->clientEnvironment();
  env.push_back("QT_QPA_PLATFORM=xcb");
  ChildProcess host({QUENDRILE_PICKER_HOST}, env, log.string());
  ASSERT_TRUE(waitUntil([&] { return readFile(log).find("ready ") != std::string::npos; }, 15s))
      << readFile(log);
  ASSERT_NE(readFile(log).find("keymap yes"), std::string::npos) << readFile(log);
  const std::string text = readFile(log);
  const Window window = std::strtoul(text.substr(text.find("ready ") + 6).c_str(), nullptr, 10);
  // Without a window manager the focus is given by hand.
  ASSERT_TRUE(waitUntil([&] {
    platform::x11::ErrorTrap trap(keyboard.display());
    XSetInputFocus(keyboard.display(), window, RevertToParent, CurrentTime);
    XSync(keyboard.display(), False);
    return trap.finish() == Success;
  }));

  keyboard.tap({XK_Shift_L, XK_1});
  keyboard.tap({XK_Control_L, XK_Alt_L, XK_space});
  keyboard.pressCode(rightAlt);
  keyboard.press(XK_q);
  keyboard.release(XK_q);
  keyboard.releaseCode(rightAlt);
  keyboard.tap({XK_Super_R, XK_Shift_R, XK_bracketleft});
  keyboard.pressCode(rightAlt);
  keyboard.releaseCode(rightAlt);
  keyboard.sync();

  const std::vector<std::string> expected{"Shift+1",           "Shift+1",      "Control+Alt+Space",
                                          "Control+Alt+Space", "RightAlt+Q",   "RightAlt+Q",
                                          "Meta+Shift+[",      "Meta+Shift+[", "RightAlt"};
  EXPECT_TRUE(waitUntil([&] { return checks().size() >= expected.size(); }, 10s)) << readFile(log);
  EXPECT_EQ(checks(), expected) << readFile(log);
}

}  // namespace
}  // namespace quendrile::screens::hotkey
