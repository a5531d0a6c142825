/*
 * Drives the record of posted keys on a fake clock: a claim must match keycode and direction and
 * uses up one entry, and entries older than the lifetime drop out.
 */
#include "platform/desktop/synthetic_keys.h"

#include <gtest/gtest.h>

namespace quendrile::platform {
namespace {

TEST(SyntheticKeyRecord, EachPostedKeyIsClaimedOnceByKeycodeAndDirection) {
  dispatch::FakeClock clock;
  SyntheticKeyRecord record(clock);
  record.posting(55, true);
  record.posting(55, false);
  record.posting(55, true);
  EXPECT_TRUE(record.claim(55, false));
  EXPECT_FALSE(record.claim(55, false));  // only one release was posted
  EXPECT_EQ(record.pending(), 2u);
  EXPECT_TRUE(record.claim(55, true));
  EXPECT_TRUE(record.claim(55, true));
  EXPECT_FALSE(record.claim(55, true));  // a third press is someone else's
  EXPECT_FALSE(record.claim(38, true));
  EXPECT_EQ(record.pending(), 0u);
}

TEST(SyntheticKeyRecord, UnclaimedRecordsExpireSoTheyNeverMarkARealKey) {
  dispatch::FakeClock clock;
  SyntheticKeyRecord record(clock);
  record.posting(22, true);
  clock.advance(SyntheticKeyRecord::kLifetime);
  record.posting(23, true);
  EXPECT_EQ(record.pending(), 2u);  // exactly the lifetime: still there
  // One tick more makes key 22 older than the lifetime, while key 23, posted later, is one tick
  // old and can still be claimed.
  clock.advance(dispatch::Duration(1));
  EXPECT_FALSE(record.claim(22, true));
  EXPECT_TRUE(record.claim(23, true));
}

}  // namespace
}  // namespace quendrile::platform
