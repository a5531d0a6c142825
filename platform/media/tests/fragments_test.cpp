// Files written in fragments: read back as the indexed form of the same audio reads (with the
// end padding of the last packet, which fragments do not mark), on disk fragment by fragment
// while the writer runs, read up to the last whole fragment when cut anywhere, and joined
// like indexed files.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "platform/media/audio_files.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::platform::media {
namespace {

using testing::TemporaryFolder;
namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr EncoderSettings kFragments{kRate, 2, 128000, 1000};

class FragmentsTest : public ::testing::Test {
 protected:
  std::unique_ptr<AudioFileReader> open(const fs::path& path) {
    UniqueFd fd = testing::openForReading(path);
    return media_->openReader(fd.get());
  }
  Planes decode(const fs::path& path) { return testing::decodeAll(*media_, path); }

  std::unique_ptr<MediaFiles> media_ = makeMediaFiles();
  TemporaryFolder folder_;
};

// `part` and `whole` agree on their first `frames` frames (all of the shorter one by default).
void expectPrefix(const Planes& part, const Planes& whole, std::size_t frames = SIZE_MAX) {
  ASSERT_EQ(part.size(), whole.size());
  for (std::size_t c = 0; c < part.size(); ++c) {
    const std::size_t common = std::min({frames, part[c].size(), whole[c].size()});
    ASSERT_LE(part[c].size(), whole[c].size());
    for (std::size_t f = 0; f < common; ++f) {
      ASSERT_EQ(part[c][f], whole[c][f]) << "channel " << c << " frame " << f;
    }
  }
}

TEST_F(FragmentsTest, AFinishedFileReadsAsItsIndexedFormDoes) {
  for (const std::int64_t frames : {1, 1024, kRate / 2, kRate * 3 + 517}) {
    SCOPED_TRACE(frames);
    const auto source = testing::tone(kRate, 2, frames);
    const fs::path indexed = folder_ / ("indexed-" + std::to_string(frames) + ".m4a");
    const fs::path fragmented = folder_ / ("fragmented-" + std::to_string(frames) + ".m4a");
    testing::writeAac(*media_, indexed, source, kRate, 2);
    testing::writeAac(*media_, fragmented, source, kRate, 2, kFragments);
    auto reader = open(fragmented);
    EXPECT_TRUE(reader->fragmented());
    EXPECT_FALSE(open(indexed)->fragmented());
    EXPECT_EQ(reader->format(), open(indexed)->format());
    // Whole packets: the last one's end padding (up to 1,023 frames) is part of the file.
    EXPECT_GE(reader->length(), frames);
    EXPECT_LT(reader->length(), frames + 1024);
    const Planes all = decode(fragmented);
    const Planes expected = decode(indexed);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].size(), static_cast<std::size_t>(reader->length()));
    // The same audio, frame for frame.
    Planes head = all;
    for (auto& channel : head) channel.resize(static_cast<std::size_t>(frames));
    EXPECT_EQ(head, expected);
  }
}

TEST_F(FragmentsTest, FragmentsReachTheFileWhileTheWriterRuns) {
  const fs::path path = folder_ / "chunk-000.m4a";
  const auto source = testing::tone(kRate, 2, kRate * 10);
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd);
  auto writer = media_->createWriter(fd.get(), kFragments);
  // Blocks of 100 ms, as the capture's drain writes them.
  const std::size_t block = kRate / 10 * 2;
  std::int64_t written = 0;
  for (std::size_t at = 0; at < source.size(); at += block) {
    writer->write(std::span<const float>(source).subspan(at, block), kRate, 2);
    written += kRate / 10;
    if (written < kRate * 2) continue;
    // What another reader finds on disk now: all but the fragment being filled.
    auto reader = open(path);
    EXPECT_TRUE(reader->fragmented());
    EXPECT_GT(reader->length(), written - kRate * 3 / 2) << written;
    EXPECT_LE(reader->length(), written);
  }
  writer->finish();
  EXPECT_GE(open(path)->length(), kRate * 10);
  EXPECT_LT(open(path)->length(), kRate * 10 + 1024);
}

TEST_F(FragmentsTest, AFileCutAnywhereReadsUpToItsLastWholeFragment) {
  const fs::path whole = folder_ / "whole.m4a";
  const std::int64_t frames = kRate * 6;
  testing::writeAac(*media_, whole, testing::tone(kRate, 2, frames), kRate, 2, kFragments);
  const Planes all = decode(whole);
  const auto size = fs::file_size(whole);
  std::int64_t previous = 0;
  for (int step = 1; step < 40; ++step) {
    SCOPED_TRACE(step);
    const fs::path cut = folder_ / ("cut-" + std::to_string(step) + ".m4a");
    fs::copy_file(whole, cut);
    fs::resize_file(cut, size * static_cast<std::uintmax_t>(step) / 40);
    std::unique_ptr<AudioFileReader> reader;
    try {
      reader = open(cut);
    } catch (const MediaError&) {
      // Only before the first fragment is whole.
      EXPECT_EQ(previous, 0);
      continue;
    }
    // Whole fragments only: every second is there but the last one or so.
    EXPECT_GE(reader->length(), previous);
    EXPECT_GT(reader->length(), frames * step / 40 - kRate * 3 / 2);
    previous = reader->length();
    Planes part;
    reader->read(0, reader->length(), part);
    // Where the cut file ends a packet early the decoder's last output differs: all frames but
    // the last packet's agree with the whole file's.
    expectPrefix(part, all,
                 static_cast<std::size_t>(std::max<std::int64_t>(0, reader->length() - 1024)));
  }
  EXPECT_GT(previous, frames - kRate * 3 / 2);
}

TEST_F(FragmentsTest, FragmentedFilesJoinAsIndexedOnesDo) {
  std::vector<UniqueFd> fragmented;
  std::vector<UniqueFd> indexed;
  for (int i = 0; i < 3; ++i) {
    const auto source = testing::tone(kRate, 2, kRate * 2 + 100 * i, 300 + 100 * i);
    const fs::path a = folder_ / ("f" + std::to_string(i) + ".m4a");
    const fs::path b = folder_ / ("i" + std::to_string(i) + ".m4a");
    testing::writeAac(*media_, a, source, kRate, 2, kFragments);
    testing::writeAac(*media_, b, source, kRate, 2);
    fragmented.push_back(testing::openForReading(a));
    indexed.push_back(testing::openForReading(b));
  }
  const auto join = [&](std::vector<UniqueFd>& inputs, const fs::path& out) {
    std::vector<int> fds;
    for (const UniqueFd& fd : inputs) fds.push_back(fd.get());
    UniqueFd output(::open(out.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    media_->joinPackets(fds, output.get(), [] { return false; });
  };
  join(fragmented, folder_ / "joined-fragments.m4a");
  join(indexed, folder_ / "joined-indexed.m4a");
  auto joined = open(folder_ / "joined-fragments.m4a");
  EXPECT_FALSE(joined->fragmented());
  // Each join keeps the earlier file's end padding either way; only the last file's shows.
  const std::int64_t indexedLength = open(folder_ / "joined-indexed.m4a")->length();
  EXPECT_GE(joined->length(), indexedLength);
  EXPECT_LT(joined->length(), indexedLength + 1024);
  expectPrefix(decode(folder_ / "joined-indexed.m4a"), decode(folder_ / "joined-fragments.m4a"));
}

}  // namespace
}  // namespace quendrile::platform::media
