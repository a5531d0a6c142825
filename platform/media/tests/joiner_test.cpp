// The packet-copy joiner: continuous timelines, exact positioned reads in the joined file,
// and refusals.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/media/audio_files.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::platform::media {
namespace {

using testing::TemporaryFolder;

class JoinerTest : public ::testing::Test {
 protected:
  std::unique_ptr<MediaFiles> media_ = makeMediaFiles();
  TemporaryFolder folder_;

  // Opens every input, joins them into a new numbered file in the test's folder and answers its
  // path. An exception from the join passes through to the caller, which is how the refusal tests
  // see it.
  std::filesystem::path join(const std::vector<std::filesystem::path>& inputs,
                             const InterruptCheck& interrupted = {}) {
    // Keeps the inputs open until joinPackets has returned; `fds` only borrows their numbers.
    std::vector<UniqueFd> owned;
    std::vector<int> fds;
    for (const auto& path : inputs) {
      owned.push_back(testing::openForReading(path));
      fds.push_back(owned.back().get());
    }
    // The number grows on each call, even one that then fails, because O_EXCL refuses a name that
    // already exists.
    const auto out = folder_ / ("joined-" + std::to_string(++joins_) + ".m4a");
    UniqueFd fd(::open(out.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    media_->joinPackets(fds, fd.get(), interrupted);
    return out;
  }

  int joins_ = 0;
};

TEST_F(JoinerTest, JoinedFileHoldsEachChunkWholeAndInOrder) {
  // Two lengths that end inside a 1024-frame packet and one of exactly 14 packets (14336 frames).
  const std::vector<std::int64_t> lengths = {48000 + 100, 30001, 2048 * 7};
  std::vector<std::filesystem::path> chunks;
  std::vector<Planes> decoded;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    chunks.push_back(folder_ / ("chunk-00" + std::to_string(i) + ".m4a"));
    // Tones of 300, 600 and 900 Hz, so a chunk in the wrong place cannot match.
    testing::writeChunk(*media_, chunks.back(), lengths[i], 300.0 * static_cast<double>(i + 1));
    decoded.push_back(testing::decodeAll(*media_, chunks.back()));
  }
  const Planes joined = testing::decodeAll(*media_, join(chunks));
  const auto total = static_cast<std::int64_t>(joined[0].size());
  const std::int64_t sum = lengths[0] + lengths[1] + lengths[2];
  // Each join keeps the later chunk's priming and the earlier chunk's end padding.
  EXPECT_GE(total, sum + 2 * 1024);
  // At each of the two seams at most 1024 frames of priming and 1023 of padding. The sum is 92437,
  // so the total lies between 94485 and 96531.
  EXPECT_LE(total, sum + 2 * 2047);
  // The first chunk opens the file and the last one closes it, sample for sample.
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(std::vector<float>(joined[c].begin(), joined[c].begin() + lengths[0]), decoded[0][c]);
    // Counted back from the end, because the padding at the seams makes the last chunk's start
    // depend on the lengths before it. The middle chunk is checked only through the total.
    EXPECT_EQ(std::vector<float>(joined[c].end() - lengths[2], joined[c].end()), decoded[2][c]);
  }
}

TEST_F(JoinerTest, PositionedReadsInAJoinedFileEqualItsWholeDecode) {
  std::vector<std::filesystem::path> chunks;
  for (int i = 0; i < 3; ++i) {
    chunks.push_back(folder_ / ("chunk-00" + std::to_string(i) + ".m4a"));
    testing::writeChunk(*media_, chunks.back(), 20000 + 3 * i, 500);
  }
  const auto path = join(chunks);
  const Planes whole = testing::decodeAll(*media_, path);
  UniqueFd fd = testing::openForReading(path);
  auto reader = media_->openReader(fd.get());
  const std::int64_t length = reader->length();
  // The spans take in the start, the end of the first chunk at frame 20000 from both sides, the
  // second seam (inside 40000 to 45000) and the very last frames.
  for (const auto& [start, count] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 100}, {19990, 40}, {20000, 3000}, {21100, 1}, {40000, 5000}, {length - 700, 700}}) {
    SCOPED_TRACE(::testing::Message() << start << " + " << count);
    Planes part;
    reader->read(start, count, part);
    EXPECT_EQ(part[1],
              std::vector<float>(whole[1].begin() + start, whole[1].begin() + start + count));
  }
}

TEST_F(JoinerTest, RefusesDifferentFormatsDamagedInputsAndStopsWhenInterrupted) {
  const auto a = folder_ / "a.m4a";
  const auto b = folder_ / "b.m4a";
  const auto mono = folder_ / "mono.m4a";
  const auto cut = folder_ / "cut.m4a";
  testing::writeChunk(*media_, a, 10000);
  testing::writeChunk(*media_, b, 10000);
  testing::writeAac(*media_, mono, testing::tone(16000, 1, 8000), 16000, 1, {16000, 1, 64000});
  std::filesystem::copy_file(a, cut);
  testing::cutFile(cut, 0.5);
  EXPECT_THROW(join({a, mono}), MediaError);
  EXPECT_THROW(join({a, cut}), MediaError);
  // An empty list of inputs is an error, not an empty output file.
  EXPECT_THROW(join({}), MediaError);
  int checks = 0;
  // The check answers no five times and yes from the sixth, so the join has to keep asking while
  // it copies, not just once at the start.
  EXPECT_THROW(join({a, b}, [&] { return ++checks > 5; }), MediaInterrupted);
}

}  // namespace
}  // namespace quendrile::platform::media
