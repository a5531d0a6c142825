/*
 * Writes and reads the option that names a process, and waits for that process through a pidfd.
 */
#include "platform/shell/relaunch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace quendrile::platform {

std::string afterPidArgument(pid_t pid) {
  return std::string(kAfterPidOption) + std::to_string(pid);
}

std::optional<pid_t> afterPid(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (!argument.starts_with(kAfterPidOption)) continue;
    const std::string_view digits = std::string_view(argument).substr(kAfterPidOption.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // All the text after the option must be one positive number: "12x" stops at the x, "-3" parses
    // but is refused. A malformed first option ends the search, even if a good one follows.
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
      return std::nullopt;
    return pid;
  }
  return std::nullopt;
}

bool waitForProcessEnd(pid_t pid, std::chrono::milliseconds limit) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;  // already gone
  pollfd entry{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  ::close(fd);
  // A pidfd turns readable when its process ends; zero means the limit passed first.
  return ready > 0;
}

}  // namespace quendrile::platform
