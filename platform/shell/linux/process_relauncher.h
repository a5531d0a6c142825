// Starts a new copy of the running program (/proc/self/exe) with its own arguments and the
// option that makes it wait for this process to end.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/shell_services.h"

namespace quendrile::platform {

class ProcessRelauncher final : public Relauncher {
 public:
  // `arguments`: the arguments after the program name to pass on (an earlier wait option
  // among them is dropped). `program`: empty means /proc/self/exe.
  explicit ProcessRelauncher(std::vector<std::string> arguments, std::string program = {});
  bool startNewInstance(std::string& failure) override;

 private:
  std::vector<std::string> arguments_;
  std::string program_;
};

}  // namespace quendrile::platform
