// Child processes end with everything they started, and processes left by a test that died
// are found by their mark.
#include "platform/testing/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quendrile::platform::testing {
namespace {

namespace fs = std::filesystem;

// Gone, or a zombie waiting for whoever adopted it.
bool gone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string field, name, state;
  if (!(in >> field >> name >> state)) return true;
  return state == "Z" || state == "X";
}

bool becomesGone(pid_t pid) {
  for (int i = 0; i < 500 && !gone(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return gone(pid);
}

class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() /
              ("child-process-" + std::to_string(getpid()) + "-" + info->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    for (pid_t pid : strays_) ::kill(pid, SIGKILL);
    fs::remove_all(folder_);
  }

  // The process id a test's shell script writes to the file `name`, once it is there.
  pid_t started(const std::string& name) {
    const fs::path file = folder_ / name;
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(file);
      pid_t pid = 0;
      if (in >> pid) {  // written whole: the script renames it into place
        strays_.push_back(pid);
        return pid;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "nothing written to " << file;
    return 0;
  }

  std::string written(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
  std::vector<pid_t> strays_;
};

TEST_F(ChildProcessTest, EndingAChildEndsWhatItStarted) {
  // The shell stays (waits) in one case and exits at once in the other; either way what it
  // started in the background ends with it.
  struct Case {
    const char* name;
    bool leaderWaits;
  };
  for (const Case c : {Case{"waits", true}, Case{"exits", false}}) {
    SCOPED_TRACE(c.name);
    const std::string file = written(c.name);
    auto child = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c",
                                 "sleep 300 & echo $! > " + file + ".tmp && mv " + file + ".tmp " +
                                     file + (c.leaderWaits ? "; wait" : "")},
        std::vector<std::string>{});
    const pid_t grandchild = started(c.name);
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(gone(grandchild));
    if (c.leaderWaits) {
      child.reset();
    } else {
      EXPECT_EQ(child->wait(std::chrono::seconds(10)), 0);
    }
    EXPECT_TRUE(becomesGone(grandchild));
  }
}

TEST_F(ChildProcessTest, ProcessesLeftByADeadTestOfTheSameTreeAreEnded) {
  // A reaped child's number stands for a test process that has ended.
  ChildProcess finished({"true"}, {});
  ASSERT_EQ(finished.wait(std::chrono::seconds(10)), 0);
  const std::string dead = std::to_string(finished.pid());
  // A tree of this test's own: fixtures that other tests of the real tree start at the same
  // time end that tree's orphans, and would take the made-up one below from under the test.
  const std::string tree = fixtureTree() + "/orphans-of-" + std::to_string(getpid());
  struct Case {
    const char* name;
    std::string mark;
    bool orphan;
  };
  const Case cases[] = {
      {"dead-owner", dead + ":" + tree, true},
      {"other-tree", dead + ":" + tree + "/elsewhere", false},
      {"live-owner", std::to_string(getpid()) + ":" + tree, false},
  };
  // Each one leaves its group (setsid), so only its mark finds it.
  std::vector<std::unique_ptr<ChildProcess>> starters;
  std::vector<pid_t> pids;
  for (const auto& c : cases) {
    const std::string file = written(c.name);
    starters.push_back(std::make_unique<ChildProcess>(
        // The id is written once the sleep leads a session of its own (field 6 of its stat).
        std::vector<std::string>{
            "sh", "-c",
            "QUENDRILE_FIXTURE='" + c.mark + "' setsid sleep 300 & " +
                "until [ \"$(cut -d' ' -f6 /proc/$!/stat)\" = $! ]; do sleep 0.01; done; " +
                "echo $! > " + file + ".tmp && mv " + file + ".tmp " + file},
        std::vector<std::string>{}));
    pids.push_back(started(c.name));
    ASSERT_GT(pids.back(), 0) << c.name;
    ASSERT_EQ(starters.back()->wait(std::chrono::seconds(10)), 0) << c.name;
  }
  // setsid forks only when it leads a group; the recorded number is the sleep itself.
  for (std::size_t i = 0; i < pids.size(); ++i) {
    EXPECT_FALSE(gone(pids[i])) << cases[i].name << " escaped its group";
  }

  auto isFound = [](const std::vector<FixtureProcess>& found, pid_t pid) {
    return std::any_of(found.begin(), found.end(),
                       [&](const FixtureProcess& p) { return p.pid == pid; });
  };
  const std::vector<FixtureProcess> listed = orphanedFixtures(tree);
  const std::vector<FixtureProcess> ended = endOrphanedFixtures(tree);
  for (std::size_t i = 0; i < pids.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(isFound(listed, pids[i]), cases[i].orphan);
    EXPECT_EQ(isFound(ended, pids[i]), cases[i].orphan);
    if (cases[i].orphan) {
      EXPECT_TRUE(becomesGone(pids[i]));
    } else {
      EXPECT_FALSE(gone(pids[i]));
    }
  }
  const auto orphan = std::find_if(listed.begin(), listed.end(),
                                   [&](const FixtureProcess& p) { return p.pid == pids[0]; });
  ASSERT_NE(orphan, listed.end());
  EXPECT_EQ(orphan->owner, finished.pid());
  EXPECT_EQ(orphan->commandLine, "sleep 300");
}

}  // namespace
}  // namespace quendrile::platform::testing
