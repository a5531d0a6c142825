// The dictation's front application on a real X server, once the X11 provider is installed.
#include <gtest/gtest.h>

#include <fstream>

#include "Quendrile/dictation/values/app_context.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/services/linux/x11_front_app.h"
#include "platform/services/linux/x11_workspace.h"
#include "platform/services/testing/x11_fake_desktop.h"

namespace quendrile::dictation {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

class FrontAppOnX11 : public platform::testing::XvfbTest<FrontAppOnX11> {
 public:
  static constexpr const char* displayName = "dictation-front-app";
};

TEST_F(FrontAppOnX11, TheDictationSeesTheApplicationInFront) {
  const fs::path apps = xvfb->folder() / "applications";
  fs::create_directories(apps);
  std::ofstream(apps / "dev.zed.Zed.desktop")
      << "[Desktop Entry]\nType=Application\nName=Zed\nExec=zed\nStartupWMClass=dev.zed.Zed\n";
  platform::testing::X11FakeDesktop desktop(xvfb->name());
  const auto own = desktop.window("quendrile\0Quendrile\0"s);
  const auto zed = desktop.window("zed\0dev.zed.Zed\0"s);
  desktop.clientList({zed, own});
  desktop.active(own);

  EXPECT_EQ(FrontApp::systemFrontmost(), "") << "no provider installed yet";
  {
    auto workspace = platform::X11Workspace::connect(
        {xvfb->name(), "quendrile",
         std::make_shared<platform::xdg::DesktopEntryIndex>(std::vector<fs::path>{apps},
                                                            std::vector<std::string>{})});
    ASSERT_TRUE(workspace);
    platform::InstalledFrontApp installed(
        std::make_shared<platform::WorkspaceFrontApp>(std::move(workspace)));
    // This application's own window is active: the application behind it receives the text.
    EXPECT_EQ(FrontApp::systemFrontmost(), "dev.zed.Zed");
    EXPECT_EQ(FrontApp::current(), "dev.zed.Zed");
    EXPECT_EQ(FrontApp::nameProvider()("dev.zed.Zed"), "Zed");
    EXPECT_EQ(AppContext::current(), AppCategory::code);

    AppContext::setOverrides({{"dev.zed.Zed", AppCategory::chat}});
    EXPECT_EQ(AppContext::current(), AppCategory::chat);
    AppContext::setOverrides({});
  }
  EXPECT_EQ(FrontApp::systemFrontmost(), "") << "the provider leaves with its owner";
}

}  // namespace
}  // namespace quendrile::dictation
