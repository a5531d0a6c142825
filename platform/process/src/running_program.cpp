/*
 * Resolves the /proc/self/exe link to find the running executable and takes the folder two levels
 * above it as the install prefix, so /opt/app/bin/tool gives /opt/app; an unreadable link makes
 * both answers empty.
 */
#include "platform/process/running_program.h"

#include <system_error>

namespace quendrile::platform::process {

std::filesystem::path runningProgram() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

std::filesystem::path installPrefix() {
  const auto program = runningProgram();
  return program.empty() ? std::filesystem::path() : program.parent_path().parent_path();
}

}  // namespace quendrile::platform::process
