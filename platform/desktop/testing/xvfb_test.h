// A GoogleTest suite whose tests share one Xvfb server: started before the suite's first test,
// stopped after its last; a test skips with the reason when it could not start.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/desktop/testing/xvfb_display.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::platform::testing {

// A folder of this test program's own under the build tree (QUENDRILE_BINARY_DIR) or /tmp.
inline std::filesystem::path testFolder(std::string_view name) {
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  return std::filesystem::path(binary ? binary : "/tmp") / "x11" /
         (std::string(name) + "-" + std::to_string(getpid()));
}

// Where a test leaves a picture for people to look at: under the build tree's "renders"
// folder (or /tmp), by `name`; the folders are created.
inline std::filesystem::path renderPath(std::string_view name) {
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  const std::filesystem::path path =
      std::filesystem::path(binary ? binary : "/tmp") / "renders" / name;
  std::filesystem::create_directories(path.parent_path());
  return path;
}

// `Suite` is the derived fixture; it names its folder with `static constexpr const char*
// displayName`. A derived SetUp calls this SetUp first and returns when
// IsSkipped() or HasFatalFailure().
template <class Suite>
class XvfbTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { xvfb = new XvfbDisplay(testFolder(Suite::displayName)); }
  static void TearDownTestSuite() {
    delete xvfb;
    xvfb = nullptr;
  }

 protected:
  void SetUp() override {
    QUENDRILE_REQUIRE_FIXTURE(xvfb->ready(), xvfb->why());
  }

  static inline XvfbDisplay* xvfb = nullptr;
};

}  // namespace quendrile::platform::testing
