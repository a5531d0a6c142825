// The dictation's front application on a real X server, once its context holds the X11 provider.
#include <gtest/gtest.h>

#include <fstream>

#include "Quendrile/dictation/values/dictation_context.h"
#include "platform/desktop/testing/xvfb_test.h"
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
  // StartupWMClass repeats the second class string of the zed window below, and the file's stem is
  // the identifier expected later. The temporary stream closes at the end of this statement, so
  // the entry is on disk before the index is built.
  std::ofstream(apps / "dev.zed.Zed.desktop")
      << "[Desktop Entry]\nType=Application\nName=Zed\nExec=zed\nStartupWMClass=dev.zed.Zed\n";
  platform::testing::X11FakeDesktop desktop(xvfb->name());
  // The s suffix keeps the embedded zero bytes. The zed text below has 16 characters with it,
  // while a plain C string would end after "zed".
  const auto own = desktop.window("quendrile\0Quendrile\0"s);
  const auto zed = desktop.window("zed\0dev.zed.Zed\0"s);
  desktop.clientList({zed, own});
  desktop.active(own);

  SharedDictationContext shared;
  EXPECT_EQ(shared.snapshot()->frontApp.current(), "") << "no provider installed yet";
  {
    auto workspace = platform::X11Workspace::connect(
        {xvfb->name(), "quendrile",
         std::make_shared<platform::xdg::DesktopEntryIndex>(std::vector<fs::path>{apps},
                                                            std::vector<std::string>{})});
    // Fatal, because the update below moves the workspace into the provider and needs a real one.
    ASSERT_TRUE(workspace);
    shared.update([&](DictationContext& c) {
      c.frontApp =
          FrontApp::of(std::make_shared<platform::WorkspaceFrontApp>(std::move(workspace)));
    });
    // This application's own window is active: the application behind it receives the text.
    const auto context = shared.snapshot();
    EXPECT_EQ(context->frontApp.current(), "dev.zed.Zed");
    EXPECT_EQ(context->frontApp.displayName("dev.zed.Zed"), "Zed");
    EXPECT_EQ(context->frontCategory(), AppCategory::code);

    // The context held above does not change with this update, so the check below takes a new
    // snapshot.
    shared.update([](DictationContext& c) {
      c.appContext.overrides = {{"dev.zed.Zed", AppCategory::chat}};
    });
    EXPECT_EQ(shared.snapshot()->frontCategory(), AppCategory::chat);
  }
  // Another owner's context knows nothing of this one's provider.
  EXPECT_EQ(SharedDictationContext().snapshot()->frontApp.current(), "");
}

}  // namespace
}  // namespace quendrile::dictation
