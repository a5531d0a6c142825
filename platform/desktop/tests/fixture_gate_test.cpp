// A test whose X server cannot start skips outside CI and fails under CI=true with the reason.
// The probe suite is disabled so that only this program's second run, with no Xvfb on its PATH,
// runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::platform::testing {
namespace {

class DISABLED_GateProbe : public XvfbTest<DISABLED_GateProbe> {
 public:
  static constexpr const char* displayName = "gate-probe";
};

TEST_F(DISABLED_GateProbe, RunsOnAnXServer) { EXPECT_FALSE(xvfb->name().empty()); }

struct ProbeRun {
  int status = -1;
  std::string output;
};

// This program again, running only the probe, with `environment` ("NAME=value ...") in front.
ProbeRun runProbe(const std::string& environment) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path log = testFolder("gate-probe-log").replace_extension(".txt");
  std::filesystem::create_directories(log.parent_path());
  const std::string command = "env -u CI " + environment + " '" + self.string() +
                              "' --gtest_also_run_disabled_tests "
                              "--gtest_filter='DISABLED_GateProbe.*' > '" +
                              log.string() + "' 2>&1";
  ProbeRun run;
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = readFile(log);
  std::filesystem::remove(log);
  return run;
}

TEST(FixtureGate, AMissingXServerFailsUnderCiAndSkipsElsewhere) {
  struct Case {
    const char* environment;
    bool fails;
    const char* says;
  };
  const Case cases[] = {
      {"CI=true PATH=/nonexistent", true, "CI=true needs every test to run"},
      {"CI=1 PATH=/nonexistent", true, "CI=true needs every test to run"},
      {"CI=false PATH=/nonexistent", false, "[  SKIPPED ]"},
      {"PATH=/nonexistent", false, "[  SKIPPED ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    const ProbeRun run = runProbe(c.environment);
    EXPECT_EQ(run.status != 0, c.fails) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    // The reason names the server that could not start.
    EXPECT_NE(run.output.find("Xvfb could not be started"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace quendrile::platform::testing
