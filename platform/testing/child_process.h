// Child processes for tests that need real servers or players: started with their own
// environment in a process group of their own, ended with everything they started (the whole
// group) when the test ends them or their leader exits, killed with the test process if it dies,
// and always reaped.
//
// Every process a fixture starts carries QUENDRILE_FIXTURE=<test process id>:<build tree> in its
// environment, and whatever it starts inherits it. A process that left its group (a daemon) and
// outlived its test (a test killed at its time limit) is found by that mark: the first fixture of
// the next test of the same build tree ends it, and fixture_leftovers reports it after a run.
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
  // Terminates (SIGTERM to its group, then SIGKILL to the group after one second) and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it has exited; reaps it when it has, and kills what is left of its group.
  bool exited();
  // Waits up to `timeout` for the exit; answers the exit status (128 + signal when killed).
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void terminate();

 private:
  // Marks the reaped leader's status and kills the rest of its group.
  void reaped(int status);

  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A process a fixture started that is still running.
struct FixtureProcess {
  pid_t pid = 0;
  pid_t owner = 0;          // the test process that started it (or its ancestor)
  std::string commandLine;  // arguments joined by spaces
};

// The build tree fixtures of this process belong to: QUENDRILE_BINARY_DIR, or "" without it.
std::string fixtureTree();

// Running processes marked by fixtures of `tree` whose test process has ended.
std::vector<FixtureProcess> orphanedFixtures(const std::string& tree);

// Kills (SIGKILL) the orphaned fixture processes of `tree`; answers what it found.
std::vector<FixtureProcess> endOrphanedFixtures(const std::string& tree);

}  // namespace quendrile::platform::testing
