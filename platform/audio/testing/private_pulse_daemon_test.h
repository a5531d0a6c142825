// A GoogleTest suite whose tests share one private PulseAudio daemon: started before the
// suite's first test, stopped after its last; a test skips with the reason when it could not start.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::platform::testing {

// The folder of this test program's daemon named `name`: under the build tree when
// QUENDRILE_BINARY_DIR is set, else under /tmp, unique to the process.
inline std::filesystem::path privateDaemonFolder(std::string_view name) {
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  return std::filesystem::path(binary ? binary : "/tmp") / "pa" /
         (std::string(name) + "-" + std::to_string(getpid()));
}

// `Suite` is the derived fixture; it names its daemon's folder with
// `static constexpr const char* daemonName`, and may choose the daemon's layout with
// `static constexpr PrivatePulseDaemon::Options daemonOptions`. A derived SetUp calls this
// SetUp first and returns when IsSkipped() or HasFatalFailure().
template <class Suite>
class PrivatePulseDaemonTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    PrivatePulseDaemon::Options options;
    if constexpr (requires { Suite::daemonOptions; }) options = Suite::daemonOptions;
    daemon = new PrivatePulseDaemon(privateDaemonFolder(Suite::daemonName), options);
  }
  static void TearDownTestSuite() {
    delete daemon;
    daemon = nullptr;
  }

 protected:
  void SetUp() override {
    QUENDRILE_REQUIRE_FIXTURE(daemon->ready(), daemon->why());
  }

  static inline PrivatePulseDaemon* daemon = nullptr;
};

}  // namespace quendrile::platform::testing
