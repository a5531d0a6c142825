/*
 * Tries to connect to an X server and wraps the resulting workspace as a front application
 * provider; a failure is logged when a sink is given and yields null.
 */
#include "platform/services/linux/x11_front_app.h"

#include "platform/services/linux/x11_workspace.h"

namespace quendrile::platform {

std::shared_ptr<FrontAppProvider> connectX11FrontApp(const std::string& display,
                                                     const LogSink& log) {
  std::string why;
  auto workspace = X11Workspace::connect({display, "quendrile", nullptr}, &why);
  if (!workspace) {
    if (log) log("[quendrile] the front application stays unknown: " + why);
    return nullptr;
  }
  return std::make_shared<WorkspaceFrontApp>(std::move(workspace));
}

}  // namespace quendrile::platform
