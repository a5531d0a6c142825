/*
 * Checks the relaunch hand-over with real processes. The option is parsed from a table of argument
 * lists, the wait is run against forked children, and the relauncher starts a shell that writes
 * down the arguments it received. Each test that gets a child running also reaps it.
 */
#include "platform/shell/relaunch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/shell/linux/process_relauncher.h"

namespace quendrile::platform {
namespace {

using namespace std::chrono_literals;

TEST(AfterPid, ReadsTheFirstWellFormedOption) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<pid_t> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--after-pid=42"}, 42},
      {{"--verbose", "--after-pid=7", "--after-pid=9"}, 7},
      {{"--after-pid="}, std::nullopt},
      {{"--after-pid=12x"}, std::nullopt},
      {{"--after-pid=-3"}, std::nullopt},
      {{"--after-pid=0"}, std::nullopt},
      {{"after-pid=5"}, std::nullopt},
  };
  // The two-option row expects 7, not 9, because the first option decides; the last row lacks the
  // leading dashes and so is no option at all.
  for (const auto& c : cases) {
    EXPECT_EQ(afterPid(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
  }
  EXPECT_EQ(afterPid({afterPidArgument(1234)}), 1234);
}

TEST(WaitForProcessEnd, WaitsForARunningProcessAndSeesItsEnd) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child sleeps until a signal kills it, and must never return into the test runner.
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  // The child is still paused, so the limit runs out.
  EXPECT_FALSE(waitForProcessEnd(child, 50ms));
  std::thread killer([child] {
    std::this_thread::sleep_for(50ms);
    ::kill(child, SIGTERM);
  });
  // The child is not reaped until the waitpid below, so this also shows that a zombie counts as
  // ended.
  EXPECT_TRUE(waitForProcessEnd(child, 10s));
  killer.join();
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST(WaitForProcessEnd, AProcessThatIsGoneNeedsNoWait) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  int status = 0;
  // Reaping first frees the pid, so the wait takes its "no such process" path instead of polling.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(waitForProcessEnd(child, 10ms));
}

TEST(ProcessRelauncher, StartsTheProgramWithItsArgumentsAndTheWaitOption) {
  const auto out =
      std::filesystem::temp_directory_path() / ("quendrile-relaunch-" + std::to_string(::getpid()));
  // The loop below stops as soon as this file exists, so a leftover would be read as the result.
  std::filesystem::remove(out);
  // An earlier wait option among the arguments is not passed on again.
  ProcessRelauncher relauncher({"-c",
                                "printf '%s|%s\\n' \"$0\" \"$1\" > " + out.string() +
                                    ".tmp && mv " + out.string() + ".tmp " + out.string(),
                                "--after-pid=1", "first"},
                               "/bin/sh");
  std::string failure;
  ASSERT_TRUE(relauncher.startNewInstance(failure)) << failure;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The shell writes to a .tmp file and renames it, so once `out` exists its text is complete.
  while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // After `sh -c script`, the next argument becomes $0 and the one after it $1: "first", then the
  // new wait option, with "--after-pid=1" gone.
  EXPECT_EQ(text.str(), "first|" + afterPidArgument(::getpid()) + "\n");
  std::filesystem::remove(out);
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

TEST(ProcessRelauncher, AMissingProgramFailsWithAReason) {
  ProcessRelauncher relauncher({}, "/nonexistent/quendrile");
  std::string failure;
  EXPECT_FALSE(relauncher.startNewInstance(failure));
  EXPECT_NE(failure.find("/nonexistent/quendrile"), std::string::npos) << failure;
}

}  // namespace
}  // namespace quendrile::platform
