/*
 * Starts real programs, mostly short /bin/sh scripts, and checks what the child sees and how its
 * end is reported. A script tells its findings through its exit status or through pipes that the
 * test drains. Order matters with pipes: spawn first, then close the test's copy of each write
 * end, then drain, then wait. Waits for an exit are bounded at ten seconds, while the children
 * meant to be still running sleep for thirty, so a slow start is not mistaken for an exit.
 */
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace quendrile::platform::process {
namespace {

using namespace std::chrono_literals;

struct Pipe {
  int read = -1;
  int write = -1;
  // Close-on-exec by default, so an exec does not carry the pipe's own descriptors along; passing
  // 0 asks for inheritable ones.
  explicit Pipe(int flags = O_CLOEXEC) {
    int fds[2];
    if (::pipe2(fds, flags) != 0) throw std::system_error(errno, std::generic_category());
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  // Resetting to -1 lets a test close an end early without the destructor closing that number
  // again.
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  // Reads until end of file, which comes only when all write ends are closed. The caller closes
  // its own first, or this blocks for good.
  std::string drain() {
    std::string out;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(read, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    return out;
  }
};

SpawnOptions command(std::vector<std::string> argv, std::vector<std::string> environment = {}) {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.environment = std::move(environment);
  return options;
}

// PATH is spelled out because the child gets this environment and nothing else, and the scripts
// call sleep, cat and grep by bare name.
SpawnOptions shell(const std::string& script) {
  return command({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"});
}

struct Captured {
  std::string output;
  std::optional<int> status;
};

// Runs `options` with its standard output (and standard error too, when `bothOutputs`) into
// one pipe; answers what it wrote and how it ended.
Captured runCapturing(SpawnOptions options, bool bothOutputs = false) {
  Pipe out;
  options.standardOutput = out.write;
  if (bothOutputs) options.standardError = out.write;
  Child child = Child::spawn(options);
  // While this copy stays open, the drain below meets no end of file even after the child has
  // exited.
  out.closeWrite();
  Captured run;
  run.output = out.drain();
  // Waiting comes after draining: a child that fills the pipe would block in its write and not
  // exit.
  run.status = child.wait(std::chrono::seconds(10));
  return run;
}

// A zombie keeps its /proc entry, so false means the process was reaped, not merely that it ended.
bool processExists(pid_t pid) {
  struct stat info;
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0;
}

// The shell expands $$ to its own process id and so kills itself. SIGTERM is 15 and SIGKILL 9,
// which makes the expected statuses 143 and 137.
TEST(ChildProcess, StatusIsTheExitCodeOr128PlusTheKillingSignal) {
  struct Case {
    const char* script;
    int status;
  };
  for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -TERM $$", 128 + SIGTERM},
                        Case{"kill -KILL $$", 128 + SIGKILL}}) {
    SCOPED_TRACE(c.script);
    Child child = Child::spawn(shell(c.script));
    EXPECT_EQ(child.wait(10s), c.status);
    EXPECT_TRUE(child.reaped());
    EXPECT_EQ(child.tryWait(), c.status) << "the status is kept once reaped";
  }
}

// EINVAL covers an empty argv, an empty name and a path without a leading slash, even one with a
// slash inside such as bin/sh. An absolute path that does not exist throws ENOENT from spawn
// itself instead of showing up later as an exit status.
TEST(ChildProcess, RefusesARelativeOrMissingProgram) {
  struct Case {
    std::vector<std::string> argv;
    int error;
  };
  for (const Case& c :
       {Case{{}, EINVAL}, Case{{""}, EINVAL}, Case{{"sh", "-c", "exit 0"}, EINVAL},
        Case{{"bin/sh"}, EINVAL}, Case{{"/nonexistent/quendrile-helper"}, ENOENT}}) {
    SCOPED_TRACE(c.argv.empty() ? "<empty>" : c.argv[0]);
    try {
      Child::spawn(command(c.argv));
      ADD_FAILURE() << "spawned";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), c.error);
    }
  }
}

TEST(ChildProcess, TheChildSeesExactlyTheGivenEnvironment) {
  const Captured run = runCapturing(command({"/usr/bin/env"}, {"ALPHA=1", "BETA=two words"}));
  EXPECT_EQ(run.output, "ALPHA=1\nBETA=two words\n");
  EXPECT_EQ(run.status, 0);
}

TEST(ChildProcess, OnlyTheStandardDescriptorsAreInherited) {
  Pipe inheritable(0);  // not close-on-exec: an exec would pass it on without the close-from
  // Numbers 0 to 2 exist in the child anyway, so a pipe end there would look like a leak.
  ASSERT_GE(inheritable.read, 3);
  // The exit status tells which end leaked: 1 for the read end, 2 for the write end.
  const std::string script = "test -e /proc/self/fd/" + std::to_string(inheritable.read) +
                             " && exit 1; test -e /proc/self/fd/" +
                             std::to_string(inheritable.write) + " && exit 2; exit 0";
  Child child = Child::spawn(shell(script));
  EXPECT_EQ(child.wait(10s), 0);
}

// Blocked and ignored signals survive an exec, so the test sets one of each in itself and reads
// the child's masks from /proc.
TEST(ChildProcess, TheChildStartsWithNoBlockedOrIgnoredSignals) {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  struct sigaction ignore {
  }, previousPipe{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previousPipe), 0);

  const Captured run = runCapturing(shell("grep -E '^Sig(Blk|Ign)' /proc/self/status"));
  const std::string& status = run.output;

  // Both settings are restored before the first assertion on the result, since a failed ASSERT
  // returns at once and would leave them changed for later tests.
  sigaction(SIGPIPE, &previousPipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The standard signals (1..31) are the low 31 bits; glibc keeps its own real-time ones.
  unsigned long long blockedBits = ~0ull, ignoredBits = ~0ull;
  ASSERT_EQ(std::sscanf(status.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blockedBits, &ignoredBits),
            2)
      << status;
  // Signal n is bit n-1, so a SIGPIPE (13) still ignored would show as 0x1000 in the ignored mask.
  EXPECT_EQ(blockedBits & 0x7fffffffull, 0u) << status;
  EXPECT_EQ(ignoredBits & 0x7fffffffull, 0u) << status;
  EXPECT_EQ(run.status, 0);
}

TEST(ChildProcess, StandardDescriptorsGoWhereGivenAndToTheNullDeviceOtherwise) {
  Pipe in, out, err;
  SpawnOptions options =
      shell("read line; echo \"out:$line\"; echo \"err:$line\" >&2; cat; echo done");
  options.standardInput = in.read;
  options.standardOutput = out.write;
  options.standardError = err.write;
  Child child = Child::spawn(options);
  in.closeRead();
  out.closeWrite();
  err.closeWrite();
  // The shell's read takes "hello" and leaves "rest" for cat; the two lines with their newlines
  // make 11 bytes.
  ASSERT_EQ(::write(in.write, "hello\nrest\n", 11), 11);
  // cat copies until end of file, so "done" is printed only after this close.
  in.closeWrite();
  EXPECT_EQ(out.drain(), "out:hello\nrest\ndone\n");
  EXPECT_EQ(err.drain(), "err:hello\n");
  EXPECT_EQ(child.wait(10s), 0);

  // No descriptors given: reading meets end of file at once and writes vanish without error.
  Child silent = Child::spawn(shell("cat && echo visible && echo hidden >&2"));
  // The && chain gives 0 only when cat and both echo commands succeed.
  EXPECT_EQ(silent.wait(10s), 0);
}

TEST(ChildProcess, OneDescriptorMayServeAsBothOutputs) {
  const Captured run = runCapturing(shell("echo one; echo two >&2"), true);
  EXPECT_EQ(run.output, "one\ntwo\n");
  EXPECT_EQ(run.status, 0);
}

TEST(ChildProcess, SignalReachesARunningChildAndFailsOnceItHasExited) {
  // exec puts sleep in the shell's place, so the signal hits the sleeping process itself and no
  // grandchild is left behind.
  Child child = Child::spawn(shell("exec sleep 30"));
  EXPECT_EQ(child.tryWait(), std::nullopt);
  // A wait that runs out answers nullopt and leaves the child running.
  EXPECT_EQ(child.wait(20ms), std::nullopt);
  EXPECT_TRUE(child.signal(SIGTERM));
  EXPECT_EQ(child.wait(10s), 128 + SIGTERM);
  EXPECT_FALSE(child.signal(SIGTERM));

  // Exited but not yet reaped: the pidfd is readable and signal() still answers false.
  Child exited = Child::spawn(shell("exit 5"));
  pollfd watched{exited.pidfd(), POLLIN, 0};
  ASSERT_EQ(::poll(&watched, 1, 10000), 1);
  EXPECT_FALSE(exited.signal(SIGTERM));
  // Polling the pidfd does not reap, so the status is still there to collect.
  EXPECT_EQ(exited.tryWait(), 5);
}

TEST(ChildProcess, DestroyingARunningChildKillsAndReapsIt) {
  pid_t pid;
  {
    // An ignored signal stays ignored across exec, so a destructor sending just SIGTERM would not
    // end this sleep.
    Child child = Child::spawn(shell("trap '' TERM; exec sleep 30"));
    pid = child.pid();
    ASSERT_TRUE(processExists(pid));
  }
  EXPECT_FALSE(processExists(pid)) << "killed and reaped, not left a zombie";
}

TEST(ChildProcess, MovingHandsOverTheChild) {
  Child first = Child::spawn(shell("exec sleep 30"));
  const pid_t pid = first.pid();
  Child second = std::move(first);
  EXPECT_EQ(first.pid(), -1);
  EXPECT_EQ(first.pidfd(), -1);
  EXPECT_FALSE(first.signal(SIGTERM));
  EXPECT_EQ(second.pid(), pid);

  Child third = Child::spawn(shell("exec sleep 30"));
  const pid_t replaced = third.pid();
  third = std::move(second);  // the child third held is killed and reaped
  EXPECT_FALSE(processExists(replaced));
  EXPECT_EQ(third.pid(), pid);
  // kill answers the final status, 137, and has reaped the child by the time it returns.
  EXPECT_EQ(third.kill(), 128 + SIGKILL);
  EXPECT_FALSE(processExists(pid));
}

}  // namespace
}  // namespace quendrile::platform::process
