// The helper's rules in process: the sample count, the samples file, model pinning and the
// rendering of the library's segments into turns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "core/note/recording/sha256.h"
#include "helpers/diarization/helper.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::helpers::diarization {
namespace {

namespace fs = std::filesystem;
using platform::media::testing::TemporaryFolder;

// parseCount must take the whole text as one number from 1 to 43,200,000, both ends included,
// which at 16 kHz is 2,700 seconds. A leading plus passes, while trailing letters, a fraction or a
// value too large for 64 bits give nullopt.
TEST(DiarizationHelperRules, SampleCount) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> count;
  };
  for (const Case& c :
       {Case{"1", 1}, Case{"160000", 160000}, Case{"43200000", 43'200'000}, Case{"+7", 7},
        Case{"0", std::nullopt}, Case{"-5", std::nullopt}, Case{"43200001", std::nullopt},
        Case{"12abc", std::nullopt}, Case{"", std::nullopt}, Case{"abc", std::nullopt},
        Case{"99999999999999999999", std::nullopt}, Case{"1.5", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseCount(c.text), c.count);
  }
  EXPECT_EQ(parseCount(nullptr), std::nullopt);
}

TEST(DiarizationHelperRules, SamplesFileMustBePrivateRegularAndExact) {
  TemporaryFolder folder;
  const fs::path path = folder / "samples.pcm";
  // Forty bytes are ten 4-byte float samples, so a count of 10 matches exactly and both 9 and 11
  // must fail.
  std::ofstream(path, std::ios::binary) << std::string(40, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The mode is set explicitly because the umask decides what the new file starts with. Each later
  // chmod goes by path but changes the same inode, so the descriptor opened earlier sees it.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_TRUE(acceptableSamplesInput(fd, 10));
  EXPECT_FALSE(acceptableSamplesInput(fd, 9));
  EXPECT_FALSE(acceptableSamplesInput(fd, 11));
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_FALSE(acceptableSamplesInput(fd, 10));
  // 0700 gives nothing to group or others, so this refusal shows that the owner's bits count too.
  ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
  EXPECT_FALSE(acceptableSamplesInput(fd, 10));
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  if (::getuid() == 0) {  // only the superuser can give a file away
    // A group of -1 leaves the group unchanged, so only the owner differs from the accepted case.
    ASSERT_EQ(::chown(path.c_str(), 65534, static_cast<gid_t>(-1)), 0);
    EXPECT_FALSE(acceptableSamplesInput(fd, 10));
  }
  ::close(fd);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // A pipe holds no stored length, so 0 is the count closest to fitting it, and it is still
  // refused.
  EXPECT_FALSE(acceptableSamplesInput(pipe[0], 0));
  ::close(pipe[0]);
  ::close(pipe[1]);
  EXPECT_FALSE(acceptableSamplesInput(-1, 1));
}

TEST(DiarizationHelperRules, PinnedModelsOnly) {
  TemporaryFolder folder;
  // The odd 7 bytes leave a short last block for any power-of-two read size.
  const std::string bytes(3 * 1024 * 1024 + 7, 'm');  // several hashing reads
  const std::string digest = note::local_recording::sha256_hex(bytes);
  std::ofstream(folder / "model.onnx", std::ios::binary) << bytes;
  const auto size = static_cast<std::int64_t>(bytes.size());
  const std::string path = (folder / "model.onnx").string();
  EXPECT_TRUE(isPinned(path, size, digest));
  // The digest is right here, so the size must be enough to refuse the file by itself.
  EXPECT_FALSE(isPinned(path, size + 1, digest));
  EXPECT_FALSE(isPinned(path, size, std::string(64, '0')));
  EXPECT_FALSE(isPinned(path, size, ""));
  // Following the link would reach bytes with the right size and digest, so the refusal comes from
  // the link itself.
  fs::create_symlink(folder / "model.onnx", folder / "link.onnx");
  EXPECT_FALSE(isPinned((folder / "link.onnx").string(), size, digest));
  EXPECT_FALSE(isPinned((folder / "missing.onnx").string(), size, digest));
  fs::create_directory(folder / "folder.onnx");
  EXPECT_FALSE(isPinned((folder / "folder.onnx").string(), 0, digest));
}

// Builds the exact expected JSON. The comparison is on whole strings, so key order and the absence
// of spaces matter.
std::string turns(const std::string& list, std::int64_t count = 160000) {
  return "{\"schema\":1,\"sampleRate\":16000,\"totalSamples\":" + std::to_string(count) +
         ",\"turns\":[" + list + "]}";
}
// The label is the rendered one, counted from 1, not the segment's speaker number: turn(0, 4250,
// 1) ends in "spk-1".
std::string turn(int start, int end, int label) {
  return "{\"startMs\":" + std::to_string(start) + ",\"endMs\":" + std::to_string(end) +
         ",\"speaker\":\"spk-" + std::to_string(label) + "\"}";
}

TEST(DiarizationHelperRules, SegmentsRenderedAsTurns) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    // nullopt means the whole rendering is refused, unlike turns(""), which is a valid answer
    // without turns.
    std::optional<std::string> text;
    // The default is 10 seconds of audio at 16 kHz, so turns may end at 10,000 ms at the latest.
    std::int64_t count = 160000;
  };
  // Speakers 5, 2, 5, 7 become labels 1, 2, 1, 3. An end of 10.05 s is 50 ms late and becomes
  // 10,000, while 10.2 s refuses everything. Confidences 0 and 1.5 skip their segments without
  // using up a label, so speaker 2 gets spk-1. A single sample lasts 0.0625 ms, yet its turn still
  // ends at 1 ms rather than being cut to an empty span.
  const std::vector<Case> cases = {
      {"no segments", {}, turns("")},
      {"overlapping turns",
       {{0.0f, 4.25f, 3, 0.9f}, {4.125f, 10.0f, 0, 0.8f}},
       turns(turn(0, 4250, 1) + "," + turn(4125, 10000, 2))},
      {"labels by first appearance",
       {{0, 1, 5, 1}, {1, 2, 2, 1}, {2, 3, 5, 1}, {3, 4, 7, 1}},
       turns(turn(0, 1000, 1) + "," + turn(1000, 2000, 2) + "," + turn(2000, 3000, 1) + "," +
             turn(3000, 4000, 3))},
      {"an end up to 100 ms late is clamped", {{9.0f, 10.05f, 0, 1}}, turns(turn(9000, 10000, 1))},
      {"an end 200 ms late", {{9.0f, 10.2f, 0, 1}}, std::nullopt},
      {"a start at the end", {{10.0f, 10.05f, 0, 1}}, std::nullopt},
      {"low confidence skipped",
       {{0, 1, 0, 0.0f}, {1, 2, 1, 1.5f}, {2, 3, 2, 0.5f}},
       turns(turn(2000, 3000, 1))},
      {"every confidence outside (0, 1]", {{0, 1, 0, -1}, {1, 2, 1, 2}}, turns("")},
      {"a skipped segment still orders the next", {{5, 6, 0, 0.0f}, {4, 5, 1, 1}}, std::nullopt},
      {"one sample", {{0.0f, 0.001f, 0, 1}}, turns(turn(0, 1, 1), 1), 1},
      {"a start before the previous", {{2, 3, 0, 1}, {1, 4, 0, 1}}, std::nullopt},
      {"equal starts",
       {{1, 2, 0, 1}, {1, 3, 1, 1}},
       turns(turn(1000, 2000, 1) + "," + turn(1000, 3000, 2))},
      {"negative start", {{-0.5f, 1, 0, 1}}, std::nullopt},
      {"empty span", {{1, 1, 0, 1}}, std::nullopt},
      {"negative speaker", {{0, 1, -1, 1}}, std::nullopt},
      {"NaN start", {{nan, 1, 0, 1}}, std::nullopt},
      {"infinite end", {{0, inf, 0, 1}}, std::nullopt},
      {"NaN confidence", {{0, 1, 0, nan}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderTurns(c.segments, c.count), c.text);
  }
}

TEST(DiarizationHelperRules, AtMostThirtyTwoSpeakers) {
  std::vector<Segment> segments;
  // Speakers 100 to 131 each get one half-second segment, starting a second apart.
  for (int i = 0; i < 32; ++i) segments.push_back({float(i), float(i) + 0.5f, 100 + i, 1});
  // Forty seconds of audio leaves room for the segment ending at 32.5 s below, so the final
  // refusal cannot come from the length.
  const auto text = renderTurns(segments, 16000 * 40);
  ASSERT_TRUE(text);
  // The search text includes the closing brackets, so it matches only if the last turn carries
  // label 32.
  EXPECT_NE(text->find("\"spk-32\"}]}"), std::string::npos);
  segments.push_back({32, 32.5f, 0, 0.0f});  // a skipped 33rd speaker takes no label
  EXPECT_TRUE(renderTurns(segments, 16000 * 40));
  // The same segment now counts, and its speaker 0 would need label 33.
  segments.back().confidence = 1;
  EXPECT_FALSE(renderTurns(segments, 16000 * 40));
}

}  // namespace
}  // namespace quendrile::helpers::diarization
