// Child processes for tests that need real servers or players: started with their own
// environment, killed with the test process if it dies, and always reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::platform::testing {

class ChildProcess {
 public:
  // Starts `argv` (argv[0] searched on PATH) with the current environment plus `extraEnv`
  // ("NAME=value"); output goes to `logPath` when given, else to /dev/null.
  // Throws std::runtime_error when the process cannot be created.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               const std::string& logPath = {});
  // Terminates (SIGTERM, then SIGKILL after one second) and reaps the process.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it has exited; reaps it when it has.
  bool exited();
  // Waits up to `timeout` for the exit; answers the exit status (128 + signal when killed).
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void terminate();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace quendrile::platform::testing
