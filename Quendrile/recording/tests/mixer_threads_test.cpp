// The mixer on its own serial queue with real-time feeders on two threads: checked under the
// thread sanitizer (label "threads").
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Quendrile/recording/mixer_writer.h"
#include "Quendrile/recording/tests/realtime_feeders.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace media_testing = platform::media::testing;

TEST(MixerThreads, FeedersTheDrainTimerAndStopShareOnlyTheRings) {
  auto media = platform::media::makeMediaFiles();
  media_testing::TemporaryFolder folder;
  MixerWriter mixer(*media, nullptr, 1);
  std::vector<std::string> errors;
  int levels = 0;
  double micSum = 0;
  double sysSum = 0;
  double loudest = 0;
  mixer.onWriteError = [&](const std::string& message) { errors.push_back(message); };
  mixer.onLevel = [&](double mic, double sys) {
    ++levels;
    micSum += mic;
    sysSum += sys;
    loudest = std::max({loudest, mic, sys});
  };
  mixer.start(folder / "run", 1, true);
  ASSERT_TRUE(mixer.queue().label() == MixerWriter::kQueueLabel);
  testing::RealtimeFeeders feeders(mixer);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  // Stopped while the sources still deliver, as a capture that ends mid-block.
  const auto result = mixer.stop();
  feeders.stop();

  EXPECT_TRUE(errors.empty()) << errors.front();
  // Both tones have the amplitude 0.3: a block's level never exceeds it, and over whole
  // periods it is 0.3 / sqrt(2).
  ASSERT_GT(levels, 0);
  EXPECT_LE(loudest, 0.3 + 1e-6);
  EXPECT_NEAR(micSum / levels, 0.3 / std::sqrt(2.0), 0.03);
  EXPECT_NEAR(sysSum / levels, 0.3 / std::sqrt(2.0), 0.03);
  const auto total = static_cast<std::int64_t>(std::llround(result.durationSec * 48000));
  EXPECT_GT(total, 0);
  EXPECT_LE(total, std::max(feeders.micFrames(), feeders.sysFrames()));
  ASSERT_FALSE(result.chunks.empty());
  std::int64_t decoded = 0;
  for (std::size_t i = 0; i < result.chunks.size(); ++i) {
    const auto planes = media_testing::decodeAll(*media, result.chunks[i]);
    ASSERT_EQ(planes.size(), 2u);
    const auto frames = static_cast<std::int64_t>(planes[0].size());
    if (i + 1 < result.chunks.size()) {
      EXPECT_GE(frames, 48000) << i;
      EXPECT_LT(frames, 96000) << i;
    }
    decoded += frames;
  }
  // Each chunk, written in fragments, ends on a whole AAC packet (1,024 frames).
  EXPECT_GE(decoded, total);
  EXPECT_LT(decoded, total + 1024 * static_cast<std::int64_t>(result.chunks.size()));
}

}  // namespace
}  // namespace quendrile::recording
