/*
 * Checks both lookups against the test executable itself, so the expected values depend on its
 * file name and on the build folder layout: renaming or moving the target breaks them even when
 * the lookups still work.
 */
#include "platform/process/running_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace quendrile::platform::process {
namespace {

namespace fs = std::filesystem;

TEST(RunningProgram, NamesThisTestProgramAndTheFolderAboveIt) {
  const fs::path program = runningProgram();
  ASSERT_FALSE(program.empty());
  EXPECT_TRUE(program.is_absolute());
  EXPECT_EQ(program.filename(), "platform_process_tests");
  EXPECT_TRUE(fs::is_regular_file(program));
  EXPECT_EQ(::access(program.c_str(), X_OK), 0);
  // The test program is built as <build>/platform/process/platform_process_tests.
  EXPECT_EQ(installPrefix(), program.parent_path().parent_path());
  EXPECT_EQ(installPrefix().filename(), "platform");
}

}  // namespace
}  // namespace quendrile::platform::process
