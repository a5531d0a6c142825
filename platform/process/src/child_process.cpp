/*
 * Starts a program with posix_spawn and then follows it through a pidfd. spawn() prepares the
 * descriptors, signal state, arguments and environment, and hands back a Child that owns the
 * pidfd. Whichever of tryWait() and kill() reaps the child stores its status, and later calls
 * answer from that, since a process can be reaped only once. A pidfd of -1 marks a moved-from
 * Child, on which every operation does nothing.
 */
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace quendrile::platform::process {
namespace {

[[noreturn]] void fail(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

// A descriptor closed when the scope ends.
struct OwnedFd {
  int fd = -1;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// The spawn attributes and file actions, destroyed on every way out.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Called through syscall(2): glibc 2.36's <sys/pidfd.h> declares these without C linkage.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSendSignal(int pidfd, int signo) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signo, nullptr, 0));
}

int statusOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  // Killed by a signal, with or without a core dump, si_status is the signal number: SIGKILL (9)
  // gives 137, as in a shell.
  return 128 + info.si_status;
}

}  // namespace

Child Child::spawn(const SpawnOptions& options) {
  if (options.argv.empty() || options.argv[0].empty() || options.argv[0][0] != '/') {
    fail(EINVAL, "child program must be an absolute path");
  }
  // Each given descriptor is first copied above 2, so that the dup2 onto 0, 1 and 2 below
  // cannot overwrite one still to be copied (a caller's pipe may itself be 0 or 1); every copy
  // is close-on-exec and closed in the child by the close-from action anyway.
  const int given[3] = {options.standardInput, options.standardOutput, options.standardError};
  OwnedFd copies[3];
  OwnedFd null;
  for (int target = 0; target < 3; ++target) {
    int source = given[target];
    if (source < 0) {
      // Opened at most once and shared by all the streams that were not given.
      if (null.fd < 0) {
        null.fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null.fd < 0) fail(errno, "open /dev/null");
      }
      source = null.fd;
    }
    copies[target].fd = ::fcntl(source, F_DUPFD_CLOEXEC, 3);
    if (copies[target].fd < 0) fail(errno, "copy a standard descriptor for the child");
  }

  SpawnSetup setup;
  for (int target = 0; target < 3; ++target) {
    // dup2 clears close-on-exec on its target, so 0, 1 and 2 survive the exec. Source and target
    // are never equal, as the copies start at 3.
    posix_spawn_file_actions_adddup2(&setup.actions, copies[target].fd, target);
  }
  // Has to follow the dup2 actions: they run in the order added, and this one closes the copies
  // they read from.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &empty);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  // Without these flags the mask and the default set above would be ignored.
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  // The pointers borrow the strings in `options`, which outlive the call. Both arrays must end
  // with a null pointer.
  for (const auto& a : options.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const auto& e : options.environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, args[0], &setup.actions, &setup.attributes, args.data(), env.data());
  if (spawned != 0) fail(spawned, "posix_spawn");
  // The child is not reaped before this point (nothing waits for it yet), so the pid still
  // names it even when it has already exited.
  const int pidfd = pidfdOpen(pid);
  if (pidfd < 0) {
    // Saved first, because the clean-up calls below may overwrite errno. The child is killed and
    // reaped here as no Child exists yet to do it.
    const int error = errno;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    fail(error, "pidfd_open");
  }
  return Child(pid, pidfd);
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      status_(std::exchange(other.status_, std::nullopt)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // Ends the child held so far, which blocks until it is gone if it was still running.
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

Child::~Child() { release(); }

void Child::release() {
  if (pidfd_ < 0) return;
  // Before the close, since kill() signals and waits through the pidfd.
  if (!status_) kill();
  ::close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
}

bool Child::signal(int signo) {
  // tryWait() comes first because a signal to an exited but unreaped process can still succeed,
  // which would wrongly answer true.
  if (pidfd_ < 0 || tryWait()) return false;
  return pidfdSendSignal(pidfd_, signo) == 0;
}

std::optional<int> Child::tryWait() {
  if (status_ || pidfd_ < 0) return status_;
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
  } while (r < 0 && errno == EINTR);
  // With WNOHANG, waitid also returns 0 while the child runs; only a si_pid other than the zero
  // set above means that it was reaped.
  if (r == 0 && info.si_pid != 0) status_ = statusOf(info);
  return status_;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  if (auto status = tryWait()) return status;
  if (pidfd_ < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watched{pidfd_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(0, left.count())));
    // A poll interrupted by a signal goes round again with the time that is left. At the deadline
    // one last tryWait() decides, so an exit in the final moment is still reported.
    if (ready > 0 || left.count() <= 0) return tryWait();
  }
}

int Child::kill() {
  if (status_) return *status_;
  if (pidfd_ < 0) return -1;
  // The result is not needed: a child that had already exited is still reaped below and keeps its
  // own status.
  pidfdSendSignal(pidfd_, SIGKILL);
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED);
  } while (r < 0 && errno == EINTR);
  // When waitid fails there is no status to read, so the child is recorded as killed (137) and
  // later calls do not wait again.
  status_ = r == 0 ? statusOf(info) : 128 + SIGKILL;
  return *status_;
}

}  // namespace quendrile::platform::process
