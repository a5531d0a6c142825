// After a test run: lists and ends the processes that fixtures of a build tree started and
// left running after their test ended. Exits 1 when there were any, so a run that leaves
// servers behind fails.
//   fixture_leftovers <build tree>
#include <cstdio>

#include "platform/testing/child_process.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fixture_leftovers <build tree>\n");
    return 2;
  }
  const auto found = quendrile::platform::testing::endOrphanedFixtures(argv[1]);
  for (const auto& process : found) {
    std::fprintf(stderr, "left running by test process %d: %d %s (ended now)\n",
                 static_cast<int>(process.owner), static_cast<int>(process.pid),
                 process.commandLine.c_str());
  }
  if (found.empty()) std::printf("no fixture process left running\n");
  return found.empty() ? 0 : 1;
}
