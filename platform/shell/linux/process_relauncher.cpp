/*
 * Spawns a program with the stored arguments plus a fresh wait option, so the new instance runs
 * beside this one until this one ends.
 */
#include "platform/shell/linux/process_relauncher.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/shell/relaunch.h"

extern char** environ;

namespace quendrile::platform {

ProcessRelauncher::ProcessRelauncher(std::vector<std::string> arguments, std::string program)
    : program_(std::move(program)) {
  // `afterPid` heeds the first option it meets, so an old one kept here would win over the one
  // appended at each start.
  for (auto& argument : arguments) {
    if (!argument.starts_with(kAfterPidOption)) arguments_.push_back(std::move(argument));
  }
}

bool ProcessRelauncher::startNewInstance(std::string& failure) {
  std::string program = program_;
  if (program.empty()) {
    std::error_code error;
    program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
      failure = "cannot find the running program: " + error.message();
      return false;
    }
  }
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), arguments_.begin(), arguments_.end());
  texts.push_back(afterPidArgument(::getpid()));
  // `argv` points into the strings of `texts`, which must therefore be complete before this loop
  // and outlive the spawn.
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  const int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (error != 0) {
    failure = "cannot start " + program + ": " + std::strerror(error);
    return false;
  }
  // The new instance outlives us; it is reaped by whoever adopts it.
  return true;
}

}  // namespace quendrile::platform
