// The voice bar on a real X server: shown over a text field of another process, it leaves the
// keyboard focus where it was and lets a click through to the window below.
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::desktop {
namespace {

using platform::testing::ChildProcess;
using platform::testing::readFile;
using platform::testing::waitUntil;
using namespace std::chrono_literals;

struct Program {
  std::unique_ptr<ChildProcess> process;
  std::filesystem::path log;

  std::string last(const std::string& prefix) const {
    const std::string text = "\n" + readFile(log);
    const auto at = text.rfind("\n" + prefix);
    if (at == std::string::npos) return {};
    const auto start = at + 1 + prefix.size();
    return text.substr(start, text.find('\n', start) - start);
  }
};

class X11VoiceBarTest : public platform::testing::XvfbTest<X11VoiceBarTest> {
 public:
  static constexpr const char* displayName = "voicebar";

 protected:
  Program launch(const std::string& program, const std::string& name,
                 const std::vector<std::string>& args = {}) {
    Program launched;
    launched.log = xvfb->folder() / (name + ".log");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = xvfb->clientEnvironment();
    env.push_back("QT_QPA_PLATFORM=xcb");
    launched.process = std::make_unique<ChildProcess>(argv, env, launched.log.string());
    return launched;
  }

  Window focus() const {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display.get(), &window, &revert);
    return window;
  }

  platform::x11::DisplayPtr display = platform::x11::openDisplay(xvfb->name());
};

TEST_F(X11VoiceBarTest, KeepsTheFocusAndLetsClicksThrough) {
  ASSERT_TRUE(display);
  Program target = launch(QUENDRILE_CLICK_TARGET, "target");
  ASSERT_TRUE(waitUntil([&] { return !target.last("ready ").empty(); }, 15s))
      << readFile(target.log);
  const Window targetWindow = std::strtoul(target.last("ready ").c_str(), nullptr, 10);
  // Without a window manager the focus is given by hand, as a window manager would.
  ASSERT_TRUE(
      waitUntil([&] { return platform::testing::giveInputFocus(display.get(), targetWindow); }));
  ASSERT_TRUE(waitUntil([&] { return target.last("focus ") == "in"; }, 5s)) << readFile(target.log);

  Program bar = launch(QUENDRILE_VOICE_BAR_HOST, "bar");
  ASSERT_TRUE(waitUntil([&] { return !bar.last("shown ").empty(); }, 15s)) << readFile(bar.log);
  std::istringstream shown(bar.last("shown "));
  unsigned long barWindow = 0;
  int x = 0, y = 0;
  shown >> barWindow >> x >> y;
  // The capsule sits near the bottom centre of the 1024 by 768 screen (centres are whole pixels).
  EXPECT_NEAR(x, 512, 1);
  EXPECT_NEAR(y, 768 - 24 - 18, 1);

  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display.get(), barWindow, &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable);
  XWMHints* hints = XGetWMHints(display.get(), barWindow);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->flags & InputHint);
  EXPECT_FALSE(hints->input);
  XFree(hints);

  // A while later the text field still has the keyboard.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(focus(), targetWindow);
  EXPECT_EQ(target.last("focus "), "in");

  // A click on the capsule lands in the window below.
  XTestFakeMotionEvent(display.get(), 0, x, y, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
  XSync(display.get(), False);
  EXPECT_TRUE(waitUntil([&] { return !target.last("click ").empty(); }, 5s))
      << readFile(target.log);
  EXPECT_EQ(target.last("click "), std::to_string(x) + " " + std::to_string(y));
  EXPECT_EQ(focus(), targetWindow);
}

}  // namespace
}  // namespace quendrile::desktop
