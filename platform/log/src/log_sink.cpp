/*
 * Builds each prefixed line whole before writing, so that it goes to standard error in one call.
 */
#include "platform/log/log_sink.h"

#include <cstdio>
#include <string>

namespace quendrile::platform {

LogSink standardErrorLog() {
  return [](std::string_view message) {
    const std::string line = "quendrile: " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
}

}  // namespace quendrile::platform
