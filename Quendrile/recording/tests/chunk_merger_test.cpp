// The chunk merger over real chunk files: one chunk copied (or, in fragments, written again as
// one indexed file), gaps closed, a chunk cut short in fragments kept up to its last whole
// fragment, pipes refused at once, refusals, joins by re-encoding, a limit that covers the
// opens, and a target that only ever changes by a completed merge.
#include "Quendrile/recording/chunk_merger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/files/testing/hostile_files.h"
#include "platform/media/fake/fake_media_files.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
namespace fixtures = platform::media::testing;
using fixtures::readBytes;

// Runs merges over real chunk files, then compares the target, the reported figures and the folder
// with what was there before. The fixture writes three chunks and fills the target with known
// text, so a refused or failed merge shows by that text still being in place. Merges go through a
// fake built over the real media library, which can count, fail or stall joins and writers, while
// expected audio is decoded with the real one. Two entry points are used: merge returns the
// failure and fills a report passed in, and mergeChunks returns both in one outcome.
class ChunkMergerTest : public ::testing::Test {
 protected:
  ChunkMergerTest() {
    // None of these lengths is a multiple of the 1024 frames in an AAC packet (48,400 is 47
    // packets and 272 frames), so each chunk ends in a partly filled packet and the joins have
    // padding to deal with.
    const std::int64_t lengths[] = {48000 + 400, 24000 + 7, 36000};
    for (int i = 0; i < 3; ++i) {
      chunks_.push_back(folder_ / ("chunk-00" + std::to_string(i) + ".m4a"));
      lengths_.push_back(lengths[i]);
      fixtures::writeChunk(*real_, chunks_.back(), lengths[i], 300.0 * (i + 1));
    }
    std::ofstream(target()) << "the recording as it was";
  }

  fs::path target() const { return folder_ / "recording.m4a"; }
  std::string chunk(int i) const { return chunks_[static_cast<std::size_t>(i)].string(); }

  // Files in the folder other than the chunks and the target: temporary files left behind.
  std::vector<std::string> leftovers() const {
    // Only the name's beginning is compared, so inputs a test adds itself, such as killed.m4a, are
    // not counted. The prefix has to stay the one the merger gives its temporary files, or the
    // checks for an empty list prove nothing.
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      const auto name = entry.path().filename().string();
      if (name.rfind(".quendrile-merge-", 0) == 0) out.push_back(name);
    }
    return out;
  }

  // Members are built in the order they are declared: media_ is built over *real_, so real_ must
  // stay above it, and the folder comes first because the chunks are written into it.
  fixtures::TemporaryFolder folder_;
  std::unique_ptr<platform::media::MediaFiles> real_ = platform::media::makeMediaFiles();
  platform::media::FakeMediaFiles media_{*real_};
  std::vector<fs::path> chunks_;
  std::vector<std::int64_t> lengths_;
};

TEST_F(ChunkMergerTest, OneChunkIsCopiedByteForByteOwnerOnly) {
  MergeReport report;
  // An empty optional is the sign of success; a failure is a string with its code.
  EXPECT_EQ(ChunkMerger::merge(media_, {chunk(0)}, target().string(), report), std::nullopt);
  EXPECT_EQ(readBytes(target()), readBytes(chunks_[0]));
  // The target already existed with whatever mode the umask allowed, so the merge itself has to
  // bring about read and write for the owner alone.
  EXPECT_EQ(fs::status(target()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(report.skipped, 0);
  EXPECT_DOUBLE_EQ(report.seconds, static_cast<double>(lengths_[0]) / 48000);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ChunkMergerTest, AnUnusableLoneChunkFailsAndLeavesTheTarget) {
  std::ofstream(folder_ / "empty.m4a").close();
  std::ofstream(folder_ / "text.m4a") << "no audio here";
  fs::copy_file(chunks_[0], folder_ / "cut.m4a");
  fixtures::cutFile(folder_ / "cut.m4a", 2.0 / 3.0);
  // The link leads to a chunk that merges well in the test above, so the link itself is the only
  // ground for refusing it.
  fs::create_symlink(chunks_[0], folder_ / "link.m4a");  // refused by the no-follow opener
  for (const char* name : {"empty.m4a", "text.m4a", "cut.m4a", "missing.m4a", "link.m4a"}) {
    SCOPED_TRACE(name);
    // Starting from 9 and 9 shows that a failed merge still writes the report: the values 1 and 0
    // below cannot be left over from before.
    MergeReport report{9, 9};
    EXPECT_EQ(ChunkMerger::merge(media_, {(folder_ / name).string()}, target().string(), report),
              "single_chunk_unreadable");
    EXPECT_EQ(report.skipped, 1);
    EXPECT_EQ(report.seconds, 0);
    EXPECT_EQ(readBytes(target()), "the recording as it was");
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(ChunkMergerTest, UnreadableChunksAmongSeveralAreLeftOutAndTheGapClosed) {
  fs::copy_file(chunks_[1], folder_ / "killed.m4a");
  fixtures::cutFile(folder_ / "killed.m4a", 2.0 / 3.0);  // as a killed capture leaves it
  const auto first = fixtures::decodeAll(*real_, chunks_[0]);
  const auto last = fixtures::decodeAll(*real_, chunks_[2]);
  // One middle chunk cannot be opened and the other opens but is cut short; both must count as one
  // skipped chunk. The second pass replaces the target that the first one merged.
  for (const std::string& middle :
       {(folder_ / "missing.m4a").string(), (folder_ / "killed.m4a").string()}) {
    SCOPED_TRACE(middle);
    const auto outcome =
        ChunkMerger::mergeChunks(media_, {chunk(0), middle, chunk(2)}, target().string());
    // The streamed text is evaluated only when the assertion fails, so the failure is not
    // dereferenced on success, when it holds nothing.
    ASSERT_TRUE(outcome.ok()) << *outcome.failure;
    EXPECT_EQ(outcome.skipped, 1);
    const auto joined = fixtures::decodeAll(*real_, target());
    const auto frames = static_cast<std::int64_t>(joined[0].size());
    EXPECT_DOUBLE_EQ(outcome.seconds, static_cast<double>(frames) / 48000);
    // A join keeps the next chunk's 1024 priming frames and 0 to 1023 frames of padding from the
    // chunk before. With 48,400 and 36,000 frames the result must lie between 85,424 and 86,447.
    EXPECT_GE(frames, lengths_[0] + lengths_[2] + 1024);
    EXPECT_LE(frames, lengths_[0] + lengths_[2] + 2047);
    // Samples are compared exactly, which works because packets are joined without a new lossy
    // encoding. The first chunk is matched from the front and the last one from the back, so the
    // padding between them does not matter.
    EXPECT_EQ(std::vector<float>(joined[0].begin(), joined[0].begin() + lengths_[0]), first[0]);
    EXPECT_EQ(std::vector<float>(joined[1].end() - lengths_[2], joined[1].end()), last[1]);
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(ChunkMergerTest, RefusalsLeaveEverythingAsItWas) {
  const std::string missing = (folder_ / "missing.m4a").string();
  // Refusals made for the arguments alone, no chunks here and a target among the sources below,
  // leave the caller's report as it was. Once chunks have been tried and found unreadable, the
  // report is overwritten with 2 and 0.
  MergeReport report{5, 2.5};
  EXPECT_EQ(ChunkMerger::merge(media_, {}, target().string(), report), "no_chunks");
  EXPECT_EQ(report.skipped, 5);
  EXPECT_EQ(report.seconds, 2.5);

  EXPECT_EQ(ChunkMerger::merge(media_, {missing, missing + "2"}, target().string(), report),
            "all_chunks_unreadable");
  EXPECT_EQ(report.skipped, 2);
  EXPECT_EQ(report.seconds, 0);

  // The folder has to exist for the path through sub/.. to lead back to the target. With the link,
  // this gives three spellings of one file, so comparing path strings would not be enough.
  fs::create_directory(folder_ / "sub");
  fs::create_symlink(target(), folder_ / "alias.m4a");
  for (const std::string& source : {target().string(), (folder_ / "alias.m4a").string(),
                                    (folder_ / "sub" / ".." / "recording.m4a").string()}) {
    SCOPED_TRACE(source);
    MergeReport untouched{3, 1.0};
    EXPECT_EQ(ChunkMerger::merge(media_, {chunk(0), source}, target().string(), untouched),
              "output_is_source");
    EXPECT_EQ(untouched.skipped, 3);
  }
  // The target named through a link to one of the chunks.
  fs::create_symlink(chunks_[1], folder_ / "out-link.m4a");
  // The linked chunk is the second source, so a comparison with the first source alone would miss
  // it.
  EXPECT_EQ(
      ChunkMerger::merge(media_, {chunk(0), chunk(1)}, (folder_ / "out-link.m4a").string(), report),
      "output_is_source");
  EXPECT_EQ(readBytes(target()), "the recording as it was");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ChunkMergerTest, ChunksOfDifferentFormatsAreEncodedAgain) {
  const auto other = folder_ / "chunk-16k.m4a";
  fixtures::writeAac(*real_, other, fixtures::tone(16000, 1, 16000), 16000, 1, {16000, 1, 64000});
  const auto outcome =
      ChunkMerger::mergeChunks(media_, {chunk(0), other.string()}, target().string());
  ASSERT_TRUE(outcome.ok()) << *outcome.failure;
  // No join and one writer show that the re-encoding path was taken: packets of 16 kHz mono cannot
  // follow 48 kHz stereo ones in the same track. The result has the first chunk's format.
  EXPECT_EQ(media_.joins(), 0);
  EXPECT_EQ(media_.writers(), 1);
  auto fd = fixtures::openForReading(target());
  auto reader = real_->openReader(fd.get());
  EXPECT_EQ(reader->format().sampleRate, 48000);
  EXPECT_EQ(reader->format().channels, 2);
  // 1 s of 16 kHz audio becomes 48,000 frames, give or take the converter's edges.
  EXPECT_NEAR(static_cast<double>(reader->length()), static_cast<double>(lengths_[0] + 48000), 64);
  EXPECT_DOUBLE_EQ(outcome.seconds, static_cast<double>(reader->length()) / 48000);
}

TEST_F(ChunkMergerTest, FailedExportsLeaveTheTargetAndNoTemporaryFile) {
  {
    platform::media::FakeMediaFiles failing(*real_);
    // Chunks 0 and 1 share a format, so this merge takes the joining path, where the prepared
    // failure applies. Its message must come back after the code.
    failing.failJoins("Invalid data found when processing input");
    MergeReport report;
    EXPECT_EQ(ChunkMerger::merge(failing, {chunk(0), chunk(1)}, target().string(), report),
              "export_4: Invalid data found when processing input");
    EXPECT_EQ(report.skipped, 0);
  }
  {
    platform::media::FakeMediaFiles stalling(*real_);
    // A join that does not finish by itself has to be ended by the 50 ms limit.
    stalling.stallJoins();
    MergeOptions options;
    options.timeout = std::chrono::milliseconds(50);
    MergeReport report;
    EXPECT_EQ(
        ChunkMerger::merge(stalling, {chunk(0), chunk(1)}, target().string(), report, options),
        "export_timeout");
  }
  {
    platform::media::FakeMediaFiles failing(*real_);
    failing.failWriters("No space left on device");
    const auto other = folder_ / "mono.m4a";
    // The mono 16 kHz chunk forces re-encoding, since a failure prepared for writers would not be
    // met by a plain join.
    fixtures::writeAac(*real_, other, fixtures::tone(16000, 1, 1600), 16000, 1, {16000, 1, 64000});
    MergeReport report;
    EXPECT_EQ(ChunkMerger::merge(failing, {chunk(0), other.string()}, target().string(), report),
              "export_4: No space left on device");
  }
  // One check serves the three failures above, because nothing restores the target between them: a
  // change made by an earlier one would still show here.
  EXPECT_EQ(readBytes(target()), "the recording as it was");
  EXPECT_TRUE(leftovers().empty());
  // A target in a folder that does not exist.
  MergeReport report;
  EXPECT_EQ(ChunkMerger::merge(media_, {chunk(0), chunk(1)},
                               (folder_ / "nowhere" / "r.m4a").string(), report),
            "export_session_failed");
}

TEST_F(ChunkMergerTest, ChunksComeThroughTheGivenOpener) {
  std::vector<std::string> asked;
  MergeOptions options;
  // The empty descriptor stands for a refusal, and the merger counts that chunk as skipped instead
  // of failing.
  options.opener = [&](const std::string& path) {
    asked.push_back(path);
    // Confined: only the first chunk is allowed.
    return path == chunk(0) ? openChunkNoFollow(path) : platform::media::UniqueFd();
  };
  const auto outcome =
      ChunkMerger::mergeChunks(media_, {chunk(0), chunk(1), chunk(2)}, target().string(), options);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.skipped, 2);
  // Each path is asked for once and in order, and a refusal does not stop the later chunks from
  // being tried.
  EXPECT_EQ(asked, (std::vector<std::string>{chunk(0), chunk(1), chunk(2)}));
  // With one chunk left there is no join, so the length is exactly 48,400 frames without added
  // priming or padding.
  EXPECT_EQ(fixtures::decodeAll(*real_, target())[0].size(), static_cast<std::size_t>(lengths_[0]));
}

TEST_F(ChunkMergerTest, APipeInAChunksPlaceIsRefusedAtOnce) {
  const fs::path pipe = folder_ / "chunk-pipe.m4a";
  // A plain open of a pipe for reading blocks until something opens it for writing, which is why
  // the time limit on the calls below is the real check.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::optional<std::string> loneFailure;
  MergeOutcome outcome;
  // Refused at once: a merge that waited for a writer to open the pipe would not end at all
  // (the helper opens one for it after the second).
  EXPECT_TRUE(platform::files::testing::returnsWithin(std::chrono::seconds(1), pipe.string(), [&] {
    MergeReport lone;
    loneFailure = ChunkMerger::merge(media_, {pipe.string()}, target().string(), lone);
  }));
  EXPECT_EQ(loneFailure, "single_chunk_unreadable");
  // The same pipe between two good chunks must be skipped just as quickly, not only when it stands
  // alone.
  EXPECT_TRUE(platform::files::testing::returnsWithin(std::chrono::seconds(1), pipe.string(), [&] {
    outcome =
        ChunkMerger::mergeChunks(media_, {chunk(0), pipe.string(), chunk(2)}, target().string());
  }));
  ASSERT_TRUE(outcome.ok()) << *outcome.failure;
  EXPECT_EQ(outcome.skipped, 1);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ChunkMergerTest, TheLimitCoversOpeningTheChunks) {
  MergeOptions options;
  options.timeout = std::chrono::milliseconds(200);
  int opened = 0;
  options.opener = [&](const std::string& path) {
    ++opened;
    // The opens begin at about 0, 150 and 300 ms. The second starts within the 200 ms limit and is
    // allowed to finish; by then the limit has passed, so the third and fourth are not tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return openChunkNoFollow(path);
  };
  MergeReport report{7, 7};
  EXPECT_EQ(ChunkMerger::merge(media_, {chunk(0), chunk(1), chunk(2), chunk(0)}, target().string(),
                               report, options),
            "export_timeout");
  // The third open would begin after the limit.
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(readBytes(target()), "the recording as it was");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ChunkMergerTest, ALoneChunkInFragmentsBecomesOneIndexedFile) {
  const fs::path fragmented = folder_ / "chunk-frag.m4a";
  // The fourth setting, which the mono chunks above leave out, is what has this file written in
  // fragments.
  fixtures::writeAac(*real_, fragmented, fixtures::tone(48000, 2, 48000 * 3), 48000, 2,
                     {48000, 2, 128000, 1000});
  MergeReport report;
  EXPECT_EQ(ChunkMerger::merge(media_, {fragmented.string()}, target().string(), report),
            std::nullopt);
  auto fd = fixtures::openForReading(target());
  auto joined = real_->openReader(fd.get());
  EXPECT_FALSE(joined->fragmented());
  EXPECT_EQ(report.skipped, 0);
  EXPECT_DOUBLE_EQ(report.seconds, static_cast<double>(joined->length()) / 48000);
  // The three seconds are 144,000 frames; less than one packet of 1024 may be added at the end.
  EXPECT_GE(joined->length(), 48000 * 3);
  EXPECT_LT(joined->length(), 48000 * 3 + 1024);
  // Exact equality with the source shows that the packets were rewritten under a new index and not
  // encoded again.
  EXPECT_EQ(fixtures::decodeAll(*real_, target()), fixtures::decodeAll(*real_, fragmented));
  EXPECT_EQ(fs::status(target()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ChunkMergerTest, AChunkInFragmentsCutByACrashKeepsItsWholeFragments) {
  const fs::path killed = folder_ / "chunk-killed.m4a";
  const std::int64_t frames = 48000 * 5;
  fixtures::writeAac(*real_, killed, fixtures::tone(48000, 2, frames), 48000, 2,
                     {48000, 2, 128000, 1000});
  // Cut inside its last fragment, as a killed capture leaves it.
  fs::resize_file(killed, fs::file_size(killed) - 3000);
  const auto outcome =
      ChunkMerger::mergeChunks(media_, {chunk(0), killed.string()}, target().string());
  ASSERT_TRUE(outcome.ok()) << *outcome.failure;
  // A chunk that lost its end but still opens is not counted as skipped, unlike the cut chunks
  // without fragments in the earlier tests.
  EXPECT_EQ(outcome.skipped, 0);
  const auto joined = fixtures::decodeAll(*real_, target());
  const auto length = static_cast<std::int64_t>(joined[0].size());
  // All of the first chunk, and all but the last second of the cut one.
  EXPECT_GT(length, lengths_[0] + frames - 48000);
  // In numbers, the length lies between 240,400 and 288,400 frames. The upper bound shows that the
  // loss outweighs the frames which the join adds.
  EXPECT_LT(length, lengths_[0] + frames);
}

}  // namespace
}  // namespace quendrile::recording
