#include "platform/services/linux/x11_front_app.h"

#include "platform/services/linux/x11_workspace.h"

namespace quendrile::platform {

InstalledFrontApp::InstalledFrontApp(std::shared_ptr<FrontAppProvider> provider)
    : provider_(std::move(provider)), previous_(setSystemFrontAppProvider(provider_)) {}

InstalledFrontApp::~InstalledFrontApp() {
  if (systemFrontAppProvider() == provider_) setSystemFrontAppProvider(std::move(previous_));
}

std::unique_ptr<InstalledFrontApp> installX11FrontApp(const std::string& display,
                                                      const LogSink& log) {
  std::string why;
  auto workspace = X11Workspace::connect({display, "quendrile", nullptr}, &why);
  if (!workspace) {
    if (log) log("[quendrile] the front application stays unknown: " + why);
    return nullptr;
  }
  return std::make_unique<InstalledFrontApp>(
      std::make_shared<WorkspaceFrontApp>(std::move(workspace)));
}

}  // namespace quendrile::platform
