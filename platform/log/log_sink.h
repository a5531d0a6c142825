// Where the shell, its services and its clients write what a user or developer may need to
// know (a refused shortcut, a missing extension, a dropped stream); standard error by
// default, a recorder in tests.
#pragma once

#include <functional>
#include <string_view>

namespace quendrile::platform {

using LogSink = std::function<void(std::string_view message)>;

// Writes each message as one line on standard error.
LogSink standardErrorLog();

}  // namespace quendrile::platform
