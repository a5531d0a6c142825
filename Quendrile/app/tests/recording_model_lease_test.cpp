/*
 * Borrows a model for a recording with begin, gives it back with finish or cancel, and checks each
 * step against a log of retirements. The token from begin ties a later finish to one borrow, so a
 * stale or absent token leaves the lease alone. The fixture's retire callback keeps each
 * completion until the test releases it, which shows whether a caller is made to wait. The table
 * tests build their own lease, whose callback completes at once, so there only the log and the
 * remaining borrow matter.
 */
#include "Quendrile/app/recording_model_lease.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/manual_queue.h"

namespace quendrile::app {
namespace {

using Lease = RecordingModelLease<std::string>;

class LeaseTest : public ::testing::Test {
 protected:
  dispatch::ManualQueue main_;
  dispatch::ScopedMainQueue scope_{main_};
  std::vector<std::string> log_;
  // Retirement completes later, as the engine store's delivery does.
  std::vector<Lease::Completion> pending_;
  // Declared after log_ and pending_ because the callback writes both through this; members are
  // destroyed in reverse order, so the lease goes first.
  Lease lease_{[this](const std::string& key, Lease::Completion done) {
    log_.push_back("retire " + key);
    pending_.push_back(std::move(done));
  }};

  void completeRetirements() {
    // The list is emptied before any completion runs, so a completion that leads to another
    // retirement appends to the fresh list and cannot disturb this loop.
    auto pending = std::exchange(pending_, {});
    for (auto& done : pending) done();
  }
};

TEST_F(LeaseTest, TheSameRecordingAndKeyContinueOneBorrow) {
  auto first = lease_.begin("rec-a", "whisper", true);
  auto second = lease_.begin("rec-a", "whisper", true);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->generation, 1u);
  EXPECT_TRUE(log_.empty());
}

TEST_F(LeaseTest, ANewBorrowRetiresTheOldOneFirstEvenForTheSameKey) {
  struct Case {
    const char* name;
    std::string secondRecording;
    std::string secondKey;
  };
  for (const Case& c : {Case{"another recording, same key", "rec-b", "m"},
                        Case{"same recording, another key", "rec-a", "n"},
                        Case{"another recording and key", "rec-b", "n"}}) {
    Lease lease([&](const std::string& key, Lease::Completion done) {
      log_.push_back("retire " + key);
      done();
    });
    log_.clear();
    auto first = lease.begin("rec-a", "m", true);
    auto second = lease.begin(c.secondRecording, c.secondKey, true);
    ASSERT_TRUE(first && second) << c.name;
    EXPECT_EQ(log_, std::vector<std::string>{"retire m"}) << c.name;
    EXPECT_GT(second->generation, first->generation) << c.name;
    EXPECT_EQ(lease.borrowedRecording(), c.secondRecording) << c.name;
    // The replaced token is stale: finishing it retires nothing.
    bool completed = false;
    lease.finish(first, true, [&] { completed = true; });
    EXPECT_TRUE(completed) << c.name;
    EXPECT_EQ(log_.size(), 1u) << c.name;
    EXPECT_TRUE(lease.hasBorrow()) << c.name;
  }
}

TEST_F(LeaseTest, ANonTemporaryModelForgetsTheBorrowWithoutRetiring) {
  lease_.begin("rec-a", "whisper", true);
  EXPECT_EQ(lease_.begin("rec-a", "whisper", false), std::nullopt);
  EXPECT_FALSE(lease_.hasBorrow());
  EXPECT_TRUE(log_.empty());
  // Naming no recording while nothing is busy would retire any borrow still held, so the log
  // staying empty proves that begin really dropped it.
  lease_.cancel(std::nullopt, false);
  EXPECT_TRUE(log_.empty()) << "nothing is left to take back";
}

TEST_F(LeaseTest, FinishRetiresOnlyATerminalWindowOfTheCurrentBorrow) {
  auto token = lease_.begin("rec-a", "k", true);
  int completions = 0;
  lease_.finish(token, false, [&] { ++completions; });
  EXPECT_EQ(completions, 1) << "a window that is not the last completes at once";
  EXPECT_TRUE(lease_.hasBorrow());
  // An absent token matches no borrow, so even a terminal finish completes at once and leaves the
  // lease as it was.
  lease_.finish(std::nullopt, true, [&] { ++completions; });
  EXPECT_EQ(completions, 2);
  EXPECT_TRUE(lease_.hasBorrow());
  EXPECT_TRUE(log_.empty());

  lease_.finish(token, true, [&] { ++completions; });
  EXPECT_EQ(log_, std::vector<std::string>{"retire k"});
  EXPECT_FALSE(lease_.hasBorrow());
  EXPECT_EQ(completions, 2) << "the completion waits for the retirement";
  completeRetirements();
  EXPECT_EQ(completions, 3);

  // The token is spent by now: the completion runs at once, taking the count from 3 to 4 without
  // completeRetirements.
  lease_.finish(token, true, [&] { ++completions; });
  EXPECT_EQ(log_.size(), 1u) << "a borrow is retired at most once";
  EXPECT_EQ(completions, 4);
}

TEST_F(LeaseTest, CancelTakesTheModelBackUnlessAWindowStillRuns) {
  struct Case {
    const char* name;
    std::optional<std::string> recording;
    bool busy;
    bool retires;
  };
  // A busy window wins over any match of the recording. When nothing is busy, nullopt matches
  // whichever recording holds the borrow, while a named one has to be equal to it.
  const Case cases[] = {
      {"busy, same recording", "rec-a", true, false},
      {"busy, any recording", std::nullopt, true, false},
      {"another recording", "rec-b", false, false},
      {"same recording", "rec-a", false, true},
      {"any recording", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    Lease lease([&](const std::string& key, Lease::Completion done) {
      log_.push_back("retire " + key);
      done();
    });
    log_.clear();
    lease.begin("rec-a", "k", true);
    lease.cancel(c.recording, c.busy);
    EXPECT_EQ(log_.size(), c.retires ? 1u : 0u) << c.name;
    EXPECT_EQ(lease.hasBorrow(), !c.retires) << c.name;
    lease.cancel(c.recording, c.busy);
    EXPECT_EQ(log_.size(), c.retires ? 1u : 0u) << c.name << ": a second cancel does nothing";
  }
}

}  // namespace
}  // namespace quendrile::app
