// The front application of an X11 desktop, for the owner of a dictation context to install.
#pragma once

#include <memory>
#include <string>

#include "platform/log/log_sink.h"
#include "platform/services/front_app.h"

namespace quendrile::platform {

// WorkspaceFrontApp over an X11Workspace of `display` (empty: $DISPLAY). Without an X server
// it says so once in `log` and answers null.
std::shared_ptr<FrontAppProvider> connectX11FrontApp(const std::string& display,
                                                     const LogSink& log);

}  // namespace quendrile::platform
