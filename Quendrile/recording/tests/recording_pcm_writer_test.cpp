/*
 * Feeds 48 kHz stereo blocks to the writer and checks the two files it leaves: 16 kHz mono 16-bit
 * samples, and a text marker with the number of samples committed. The tests read both back from
 * disk between calls, so they see what another reader would find during a recording. While
 * appending, the marker moves in whole seconds, and finish() commits the remainder. The other
 * tests cover sample values, refused input and files already in the folder.
 */
#include "Quendrile/recording/recording_pcm_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "Quendrile/recording/capture_error.h"
#include "Quendrile/recording/run_folder.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
using platform::media::UniqueFd;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class PcmWriterTest : public ::testing::Test {
 protected:
  // A missing or empty marker makes stoll throw, which fails the test instead of passing as zero.
  std::int64_t marker() const {
    std::ifstream in(folder_ / "processing.samples");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return std::stoll(text);
  }
  std::uintmax_t pcmBytes() const { return fs::file_size(folder_ / "processing.pcm"); }
  std::vector<std::int16_t> samples() const {
    std::ifstream in(folder_ / "processing.pcm", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
  }
  // Appends `frames` stereo frames of constant values.
  static void append(RecordingPCMWriter& writer, std::size_t frames, float left = 0.5f,
                     float right = 0.5f) {
    const std::vector<float> l(frames, left);
    const std::vector<float> r(frames, right);
    const float* channels[] = {l.data(), r.data()};
    writer.append(48000, channels, frames);
  }
  // Catches only CaptureError, so any other exception still fails the test. A call that succeeds
  // yields "no failure", which matches none of the expected messages.
  static std::string failureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const CaptureError& error) {
      return error.message();
    }
    return "no failure";
  }

  // The three members are initialised in this order, and each needs the one before it: the folder,
  // its path, then the descriptor the writer is given.
  platform::media::testing::TemporaryFolder temporary_;
  fs::path folder_ = temporary_.path();
  UniqueFd dir_ = run_folder::open(folder_);
};

TEST_F(PcmWriterTest, ANewWriterLeavesAnEmptyPrivateFileAndTheMarkerZero) {
  RecordingPCMWriter writer(dir_.get());
  struct stat status {};
  ASSERT_EQ(::stat((folder_ / "processing.pcm").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_size, 0);
  std::ifstream in(folder_ / "processing.samples");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "0");
  EXPECT_FALSE(fs::exists(folder_ / ".processing.samples.tmp"));
}

TEST_F(PcmWriterTest, CommitsOnlyWholeSecondsWhileRecordingAndTheRestAtFinish) {
  RecordingPCMWriter writer(dir_.get());
  for (int block = 1; block <= 70; ++block) {
    // 4,800 frames become 1,600 samples. Ten blocks make exactly 16,000, yet nothing is committed
    // at block 10, because the resampler still holds back its last samples. For the same reason 70
    // blocks, 112,000 samples, show 96,000 until finish() releases the rest.
    append(writer, 4800);
    const std::int64_t committed = marker();
    EXPECT_EQ(committed % 16000, 0) << block;
    EXPECT_EQ(pcmBytes(), static_cast<std::uintmax_t>(committed * 2)) << block;
    EXPECT_EQ(writer.committedSamples(), committed);
    // Nothing is committed before a whole second of output is pending.
    if (block <= 10) {
      EXPECT_EQ(committed, 0) << block;
    }
  }
  EXPECT_EQ(marker(), 96000);
  writer.finish();
  EXPECT_EQ(marker(), 70 * 1600);
  EXPECT_EQ(pcmBytes(), 70u * 1600u * 2u);
}

TEST_F(PcmWriterTest, NeverHoldsMoreThanAThirdOfTheFramesAppended) {
  // Block sizes that are not multiples of three; k whole seconds in total plus a remainder.
  const std::size_t blocks[] = {1, 7, 479, 4801, 47999, 1000};
  RecordingPCMWriter writer(dir_.get());
  std::int64_t frames = 0;
  for (int round = 0; round < 4; ++round) {
    for (std::size_t block : blocks) {
      append(writer, block, 0.3f, -0.1f);
      frames += static_cast<std::int64_t>(block);
      // Dividing first rounds down to whole seconds: 100,000 frames allow 2 × 16,000 = 32,000
      // samples, not 33,333.
      EXPECT_LE(writer.committedSamples(), frames / 48000 * 16000);
    }
  }
  writer.finish();
  // One round is 54,287 frames and four are 217,148. A third of that, rounded down, is 72,382
  // samples, or 144,764 bytes.
  EXPECT_EQ(writer.committedSamples(), frames / 3);
  EXPECT_EQ(marker(), frames / 3);
  EXPECT_EQ(pcmBytes(), static_cast<std::uintmax_t>(frames / 3 * 2));
}

TEST(PcmWriterMixdown, AveragesClampsAndZeroesWhatIsNotFinite) {
  struct Case {
    float left, right, mono;
  };
  // The mean is clamped, so -3 and 0.5 give -1.25 and then -1. A channel that is not finite makes
  // the result 0: infinity with 0.5 does not become full scale.
  const Case cases[] = {{0.8f, 0.6f, 0.7f}, {1.0f, 1.0f, 1.0f},   {-1.0f, -1.0f, -1.0f},
                        {1.5f, 1.5f, 1.0f}, {-3.0f, 0.5f, -1.0f}, {kNaN, 0.5f, 0.0f},
                        {kInf, 0.5f, 0.0f}, {kInf, -kInf, 0.0f},  {0.25f, -0.25f, 0.0f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(RecordingPCMWriter::mixdown(c.left, c.right), c.mono)
        << c.left << " " << c.right;
  }
}

TEST_F(PcmWriterTest, WritesTheMixdownAsRoundedSixteenBitSamples) {
  RecordingPCMWriter writer(dir_.get());
  append(writer, 48000, 0.8f, 0.6f);
  append(writer, 48000, kNaN, 0.6f);
  writer.finish();
  const auto pcm = samples();
  ASSERT_EQ(pcm.size(), 32000u);
  // Away from the edges the resampler passes a constant through unchanged.
  for (std::size_t i = 1000; i < 15000; i += 997) EXPECT_NEAR(pcm[i], 22938, 2) << i;
  for (std::size_t i = 17000; i < 32000; i += 997) EXPECT_EQ(pcm[i], 0) << i;
}

TEST_F(PcmWriterTest, FullScaleIsClampedToTheLargestSample) {
  RecordingPCMWriter writer(dir_.get());
  append(writer, 48000, 1.0f, 1.0f);
  writer.finish();
  const auto pcm = samples();
  ASSERT_EQ(pcm.size(), 16000u);
  // A sample scaled past 32,767 without a clamp could wrap to a negative value, which this lower
  // bound would catch.
  for (std::size_t i = 1000; i < 15000; i += 997) EXPECT_GE(pcm[i], 32700) << i;
}

TEST_F(PcmWriterTest, RefusesOtherFormatsAndAppendsAfterFinish) {
  RecordingPCMWriter writer(dir_.get());
  const std::vector<float> samples(480, 0.1f);
  const float* stereo[] = {samples.data(), samples.data()};
  // Differs from the stereo call only in the length of the array, which is how the channel count
  // reaches the writer.
  const float* mono[] = {samples.data()};
  EXPECT_EQ(failureOf([&] { writer.append(44100, stereo, 480); }), "processing format");
  EXPECT_EQ(failureOf([&] { writer.append(48000, mono, 480); }), "processing format");
  writer.finish();
  EXPECT_EQ(failureOf([&] { writer.append(48000, stereo, 480); }), "processing format");
}

TEST_F(PcmWriterTest, ASecondFinishDoesNothing) {
  RecordingPCMWriter writer(dir_.get());
  append(writer, 4800);
  writer.finish();
  const auto committed = marker();
  // 4,800 / 3 = 1,600 samples, less than a second, so finish() is what committed them.
  EXPECT_EQ(committed, 1600);
  EXPECT_NO_THROW(writer.finish());
  EXPECT_EQ(marker(), committed);
  EXPECT_EQ(pcmBytes(), 3200u);
}

TEST_F(PcmWriterTest, AnExistingProcessingFileIsRefusedAndKept) {
  std::ofstream(folder_ / "processing.pcm") << "earlier";
  EXPECT_EQ(failureOf([&] { RecordingPCMWriter writer(dir_.get()); }), "processing file exists");
  std::ifstream in(folder_ / "processing.pcm");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "earlier");
  // The refusal comes before the marker is created, so a failed start leaves nothing new behind.
  EXPECT_FALSE(fs::exists(folder_ / "processing.samples"));
}

TEST_F(PcmWriterTest, ALinkInPlaceOfTheFileIsNotFollowed) {
  const fs::path elsewhere = folder_ / "elsewhere.pcm";
  std::ofstream(elsewhere) << "victim";
  fs::create_symlink(elsewhere, folder_ / "processing.pcm");
  // The link gets the same refusal as a regular file, and the contents of its target stay as they
  // were.
  EXPECT_EQ(failureOf([&] { RecordingPCMWriter writer(dir_.get()); }), "processing file exists");
  std::ifstream in(elsewhere);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "victim");
}

TEST_F(PcmWriterTest, ReleasedWithoutFinishTheMarkerKeepsTheLastCommit) {
  {
    RecordingPCMWriter writer(dir_.get());
    for (int block = 0; block < 12; ++block) append(writer, 4800);
  }
  // Twelve blocks are 19,200 samples. The destructor does not commit the 3,200 after the last
  // whole second, so file and marker still agree.
  EXPECT_EQ(marker(), 16000);
  EXPECT_EQ(pcmBytes(), 32000u);
}

}  // namespace
}  // namespace quendrile::recording
