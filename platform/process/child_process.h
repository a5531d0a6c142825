// Child processes of the application (speech helpers, the diarization worker): started
// without PATH search or inherited descriptors, signalled and reaped only through a pidfd.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::platform::process {

struct SpawnOptions {
  // argv[0] is an absolute path; it is never searched on PATH.
  std::vector<std::string> argv;
  // The child's whole environment, "NAME=value"; nothing of ours is added.
  std::vector<std::string> environment;
  // Descriptors the child gets as 0, 1 and 2; -1 gives it the null device. The caller keeps
  // its own copies (they may be close-on-exec) and closes them when it likes.
  int standardInput = -1;
  int standardOutput = -1;
  int standardError = -1;
};

// Owns one started child. Every descriptor other than 0, 1 and 2 is closed in the child, its
// signal mask is empty and every signal is at its default. The pid is only for logs: signals
// and waits go through the pidfd, so a reused pid is never hit.
class Child {
 public:
  // Throws std::system_error: EINVAL for an empty argv or a relative argv[0], otherwise the
  // error of posix_spawn or pidfd_open (ENOENT for a missing program).
  static Child spawn(const SpawnOptions& options);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Sends SIGKILL when it is still running and reaps it.
  ~Child();

  pid_t pid() const { return pid_; }
  // Pollable: readable once the child has exited. Stays open until the Child is destroyed.
  int pidfd() const { return pidfd_; }

  // Sends `signo`; false once the child has exited (reaped or not) or when sending fails.
  bool signal(int signo);
  // Reaps without blocking: the exit status, or 128 + the signal that killed it; nullopt while
  // it runs. Once reaped the status is kept and answered again.
  std::optional<int> tryWait();
  // Waits up to `timeout` for the exit; nullopt when it is still running after that.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Whether the child has been reaped (its status is known).
  bool reaped() const { return status_.has_value(); }
  // SIGKILL and reap, blocking until it is gone; answers the status (-1 for a moved-from
  // Child). The destructor does this for a child still running.
  int kill();

 private:
  Child(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  void release();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
};

}  // namespace quendrile::platform::process
