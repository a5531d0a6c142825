// The scripted double: failures as told, and everything else passed to the real backend.
#include "platform/media/fake/fake_media_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/media/testing/media_fixtures.h"

namespace quendrile::platform::media {
namespace {

TEST(FakeMediaFilesTest, FailsAndStallsAsScriptedAndOtherwisePassesThrough) {
  // Both are used below: `fake` takes the scripted calls, while `real` decodes the result without
  // the double in between.
  auto real = makeMediaFiles();
  FakeMediaFiles fake(*real);
  testing::TemporaryFolder folder;
  testing::writeChunk(fake, folder / "a.m4a", 3000);
  UniqueFd input = testing::openForReading(folder / "a.m4a");
  EXPECT_EQ(fake.openReader(input.get())->length(), 3000);

  const int inputs[] = {input.get()};
  UniqueFd out(::open((folder / "out.m4a").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  fake.joinPackets(inputs, out.get(), {});
  EXPECT_EQ(testing::decodeAll(*real, folder / "out.m4a")[0].size(), 3000u);

  // Set by the stopper thread and read by the join's interrupt check, hence atomic.
  std::atomic<bool> stop = false;
  fake.stallJoins();
  std::thread stopper([&] { stop = true; });
  EXPECT_THROW(fake.joinPackets(inputs, out.get(), [&] { return stop.load(); }), MediaInterrupted);
  stopper.join();

  fake.failJoins("disk on fire");
  try {
    // No interrupt check is passed here, so this returns only because the scripted failure takes
    // the place of the earlier stall.
    fake.joinPackets(inputs, out.get(), {});
    ADD_FAILURE() << "the join did not fail";
  } catch (const MediaError& error) {
    EXPECT_STREQ(error.what(), "disk on fire");
  }
  // The passed-through, the stalled and the failed join all count.
  EXPECT_EQ(fake.joins(), 3);

  fake.failWriters("no room");
  UniqueFd other(::open((folder / "w.m4a").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  auto writer = fake.createWriter(other.get(), {});
  // A failing writer still accepts frames; the scripted error comes out of finish().
  writer->write(testing::tone(48000, 2, 10), 48000, 2);
  EXPECT_THROW(writer->finish(), MediaError);
  // The first writer is the one writeChunk created through the fake at the top.
  EXPECT_EQ(fake.writers(), 2);
}

}  // namespace
}  // namespace quendrile::platform::media
