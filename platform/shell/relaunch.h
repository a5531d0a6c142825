// The hand-over between an application instance and the one it starts in its place: the new
// instance is told which process to wait for, and waits for it to end before it goes on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::platform {

// The command-line option that names the process to wait for: "--after-pid=<pid>".
inline constexpr std::string_view kAfterPidOption = "--after-pid=";

std::string afterPidArgument(pid_t pid);
// The pid named by the first such option in `arguments`, if any.
std::optional<pid_t> afterPid(const std::vector<std::string>& arguments);

// Waits until the process ends or `limit` passes (pidfd, no polling of a reaped pid). True
// when it has ended (or was not there to begin with).
bool waitForProcessEnd(pid_t pid, std::chrono::milliseconds limit);

}  // namespace quendrile::platform
