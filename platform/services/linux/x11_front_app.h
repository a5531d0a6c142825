// The front application of an X11 desktop installed as this process's provider, for as long
// as the returned object lives.
#pragma once

#include <memory>
#include <string>

#include "platform/log/log_sink.h"
#include "platform/services/front_app.h"

namespace quendrile::platform {

// Holds a provider installed with setSystemFrontAppProvider(); puts the previous one back
// when destroyed, unless another was installed since.
class InstalledFrontApp {
 public:
  explicit InstalledFrontApp(std::shared_ptr<FrontAppProvider> provider);
  ~InstalledFrontApp();
  InstalledFrontApp(const InstalledFrontApp&) = delete;
  InstalledFrontApp& operator=(const InstalledFrontApp&) = delete;

 private:
  std::shared_ptr<FrontAppProvider> provider_;
  std::shared_ptr<FrontAppProvider> previous_;
};

// Installs WorkspaceFrontApp over an X11Workspace of `display` (empty: $DISPLAY). Without an
// X server it installs nothing, says so once in `log` and answers null.
std::unique_ptr<InstalledFrontApp> installX11FrontApp(const std::string& display,
                                                      const LogSink& log);

}  // namespace quendrile::platform
