// A capture run killed with SIGKILL loses at most the last second or so of its open chunk,
// written in fragments: the closed chunks decode whole, the open one up to its last whole
// fragment, the merge of every chunk file keeps all but those last moments, and the processing
// copy's marker never names more samples than its file holds.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Quendrile/recording/chunk_merger.h"
#include "platform/media/testing/media_fixtures.h"
#include "platform/testing/child_process.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
namespace media_testing = platform::media::testing;
using platform::testing::ChildProcess;

// Starts the capture program as a child process, kills it at chosen or random moments and measures
// what can be recovered from its folder. A run is followed from outside, through the lines in its
// log and the files that appear, and is killed or waited for before its files are judged.
// checkSurvivors then decodes the chunks, merges them and compares the processing marker with its
// file, so it must not be called while the child is still writing.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The condition is tested before the clock, so one that already holds succeeds whatever the
// timeout. A timeout is returned instead of reported, which lets the caller assert and show the
// child's log.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// One child capture run in its own folder.
struct CaptureRun {
  // The child is started with the paths in dir and log, and members are initialised in the order
  // of their declaration, so those two must stay declared above child.
  CaptureRun(const fs::path& root, const std::string& name, double seconds, int chunkSeconds = 1)
      : dir(root / name),
        log(root / (name + ".log")),
        child(std::make_unique<ChildProcess>(
            std::vector<std::string>{QUENDRILE_CAPTURE_CRASH_CHILD, dir.string(),
                                     std::to_string(seconds), std::to_string(chunkSeconds)},
            std::vector<std::string>{}, log.string())) {}

  bool logged(const std::string& line) const {
    // Newlines on both sides make this match whole lines: "chunk 1" is not found in "chunk 10",
    // the first line counts too, and a line still being written does not. A log that does not
    // exist yet reads as empty text, so polling early just gives false.
    return ("\n" + readText(log)).find("\n" + line + "\n") != std::string::npos;
  }
  void kill() {
    ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
    // A status of 137 proves that the signal ended the child and that it had not finished by
    // itself before. Waiting also means that its files no longer change.
    EXPECT_EQ(child->wait(std::chrono::seconds(10)), 128 + SIGKILL);
  }

  fs::path dir;
  fs::path log;
  std::unique_ptr<ChildProcess> child;
};

std::vector<fs::path> chunkFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto name = entry.path().filename().string();
    // The pattern leaves out recording.m4a and recovered.m4a, which the merges write into the same
    // folder.
    if (name.starts_with("chunk-") && name.ends_with(".m4a")) files.push_back(entry.path());
  }
  // Directory order is unspecified. The zero-padded numbers make name order the recording order,
  // which the merge needs and which lets checkSurvivors use a position as the chunk's index.
  std::sort(files.begin(), files.end());
  return files;
}

// Frames of a chunk that reads whole, or -1 when it does not open as audio.
std::int64_t wholeLength(platform::media::MediaFiles& media, const fs::path& path) {
  try {
    // The file is decoded to its end, so for a chunk cut short in fragments this counts only the
    // frames that can really be recovered.
    const auto planes = media_testing::decodeAll(media, path);
    return planes.empty() ? -1 : static_cast<std::int64_t>(planes[0].size());
  } catch (const std::exception&) {
    return -1;
  }
}

// What the next start finds after a kill; answers how many chunk files were unreadable.
int checkSurvivors(platform::media::MediaFiles& media, const CaptureRun& run, bool killed = true,
                   int chunkSeconds = 1) {
  const std::string log = readText(run.log);
  // The child reports write errors as "error" lines and exceptions as "failed" lines; neither may
  // occur before the kill.
  EXPECT_EQ(log.find("error"), std::string::npos) << log;
  EXPECT_EQ(log.find("failed"), std::string::npos) << log;
  const auto files = chunkFiles(run.dir);
  int unreadable = 0;
  double seconds = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::int64_t frames = wholeLength(media, files[i]);
    const bool last = i + 1 == files.size();
    if (frames < 0) {
      ++unreadable;
      // Only the chunk that was open at the kill may be lost, and it must not have been announced
      // as closed.
      EXPECT_TRUE(last) << files[i] << " is lost but is not the open chunk\n" << log;
      EXPECT_FALSE(run.logged("chunk " + std::to_string(i))) << files[i] << " was reported done";
      continue;
    }
    seconds += static_cast<double>(frames) / 48000;
    if (!last) {
      // A closed chunk may run over its set length by less than a second: for 5 s that is 240,000
      // up to 287,999 frames. The last file is exempt because the kill can end it anywhere.
      EXPECT_GE(frames, chunkSeconds * 48000) << files[i];
      EXPECT_LT(frames, (chunkSeconds + 1) * 48000) << files[i];
    }
  }
  std::vector<std::string> paths;
  for (const auto& file : files) paths.push_back(file.string());
  if (!paths.empty()) {
    const auto merged =
        ChunkMerger::mergeChunks(media, paths, (run.dir / "recording.m4a").string());
    // A lone unreadable chunk leaves nothing to merge and has its own failure code. With more
    // files, the check above has already required the earlier ones to be readable.
    if (paths.size() == 1 && unreadable == 1) {
      EXPECT_EQ(merged.failure, "single_chunk_unreadable");
    } else {
      EXPECT_TRUE(merged.ok()) << *merged.failure;
      EXPECT_EQ(merged.skipped, unreadable);
      // Each join keeps one chunk's end padding and the next one's priming.
      const double joins = static_cast<double>(paths.size() - unreadable - 1);
      EXPECT_GE(merged.seconds, seconds - 1e-9);
      // Four files with one unreadable make two joins, which may add up to 4094 frames, about
      // 0.085 s. The tiny extra allows for rounding in the sum.
      EXPECT_LE(merged.seconds, seconds + joins * 2047 / 48000 + 1e-9);
    }
  }
  if (fs::exists(run.dir / "processing.samples")) {
    const auto marker = std::stoll(readText(run.dir / "processing.samples"));
    // A sample takes two bytes, so a marker of 16,000 needs at least 32,000 bytes. The file may be
    // ahead of the marker but not behind it.
    EXPECT_LE(marker * 2, static_cast<std::int64_t>(fs::file_size(run.dir / "processing.pcm")));
    if (killed) {
      EXPECT_EQ(marker % 16000, 0) << marker;  // whole seconds while recording
    }
  }
  return unreadable;
}

class MixerCrash : public ::testing::Test {
 protected:
  std::unique_ptr<platform::media::MediaFiles> media_ = platform::media::makeMediaFiles();
  // Runs are local to the test bodies, so they are destroyed before this folder is.
  media_testing::TemporaryFolder folder_;
};

TEST_F(MixerCrash, AKillInsideTheFourthChunkLosesOnlyThatChunk) {
  CaptureRun run(folder_.path(), "killed", 60);
  // The kill follows within moments of the fourth file appearing, before it holds anything that
  // decodes, hence exactly one unreadable chunk below.
  ASSERT_TRUE(
      waitFor([&] { return fs::exists(run.dir / "chunk-003.m4a"); }, std::chrono::seconds(60)))
      << readText(run.log);
  run.kill();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(run.logged("chunk " + std::to_string(i))) << i;
  EXPECT_EQ(chunkFiles(run.dir).size(), 4u);
  EXPECT_EQ(checkSurvivors(*media_, run), 1);
  const auto committed = std::stoll(readText(run.dir / "processing.samples"));
  EXPECT_GE(committed, 16000);  // three seconds recorded: at least one second committed

  // The next run, in a new folder, records normally.
  CaptureRun next(folder_.path(), "next", 2.5);
  ASSERT_EQ(next.child->wait(std::chrono::seconds(60)), 0) << readText(next.log);
  EXPECT_NE(readText(next.log).find("stopped "), std::string::npos) << readText(next.log);
  // This run stopped by itself, so its marker need not be a whole number of seconds; after a
  // normal stop it must cover the file exactly.
  EXPECT_EQ(checkSurvivors(*media_, next, false), 0);
  const auto marker = std::stoll(readText(next.dir / "processing.samples"));
  EXPECT_EQ(static_cast<std::uintmax_t>(marker * 2), fs::file_size(next.dir / "processing.pcm"));
  EXPECT_GT(marker, 2 * 16000);
}

// Chunks of the real length (60 s) and of 5 s, each run killed 12 s after it started: the
// recovered recording is measured against the audio fed until the kill.
TEST_F(MixerCrash, AKillInTheMiddleOfAChunkLosesOnlyItsLastMoments) {
  struct Case {
    const char* name;
    int chunkSeconds;
    std::size_t chunks;
  };
  // Twelve seconds in, the 60 s chunk is still the only file, while chunks of 5 s have closed at
  // about 5 and 10 s with a third one open.
  const Case cases[] = {{"one long chunk", 60, 1}, {"two closed chunks and an open one", 5, 3}};
  std::vector<std::unique_ptr<CaptureRun>> runs;
  for (const Case& c : cases) {
    runs.push_back(std::make_unique<CaptureRun>(
        folder_.path(), "middle" + std::to_string(runs.size()), 60, c.chunkSeconds));
  }
  std::vector<std::chrono::steady_clock::time_point> started;
  for (auto& run : runs) {
    ASSERT_TRUE(waitFor([&] { return run->logged("started"); }, std::chrono::seconds(30)))
        << readText(run->log);
    started.push_back(std::chrono::steady_clock::now());
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Checking the first run can delay the second kill past 12 s, so the time fed is measured and
    // not assumed.
    std::this_thread::sleep_until(started[i] + std::chrono::seconds(12));
    const double fed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started[i]).count();
    runs[i]->kill();
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(chunkFiles(runs[i]->dir).size(), cases[i].chunks);
    EXPECT_EQ(checkSurvivors(*media_, *runs[i], true, cases[i].chunkSeconds), 0);
    std::vector<std::string> paths;
    for (const auto& file : chunkFiles(runs[i]->dir)) paths.push_back(file.string());
    const auto recovered =
        ChunkMerger::mergeChunks(*media_, paths, (runs[i]->dir / "recovered.m4a").string());
    ASSERT_TRUE(recovered.ok()) << *recovered.failure;
    const double lost = fed - recovered.seconds;
    std::cout << "[ MEASURED ] " << cases[i].name << ": " << fed << " s fed until the kill, "
              << recovered.seconds << " s recovered, " << lost << " s lost\n";
    // The loss includes the unfinished fragment and whatever had not reached the file. Joins make
    // it look up to 0.085 s smaller, since the frames they add count as recovered.
    EXPECT_LT(lost, 3.0);
    EXPECT_GT(recovered.seconds, 0);
  }
}

TEST_F(MixerCrash, KillsAtRandomPointsLoseAtMostTheOpenChunk) {
  std::mt19937 random(std::random_device{}());
  // With chunks of one second, these delays put kills anywhere from the first chunk to about the
  // fourth. The seed differs between executions, so the trace below names the delay.
  std::uniform_int_distribution<int> delayMs(0, 3500);
  constexpr int kKills = 20;
  constexpr int kTogether = 4;
  // Five rounds of four runs; the number of kills has to be a multiple of the group size, or the
  // last round would go beyond it.
  for (int first = 0; first < kKills; first += kTogether) {
    std::vector<std::unique_ptr<CaptureRun>> runs;
    std::vector<int> delays;
    for (int i = first; i < first + kTogether; ++i) {
      runs.push_back(std::make_unique<CaptureRun>(folder_.path(), "run" + std::to_string(i), 60));
      delays.push_back(delayMs(random));
    }
    for (auto& run : runs) {
      ASSERT_TRUE(waitFor([&] { return run->logged("started"); }, std::chrono::seconds(30)))
          << readText(run->log);
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::size_t> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    // One thread does the killing, so it must go by rising delay: waiting 3000 ms for one run
    // first would make a 200 ms kill far too late.
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return delays[a] < delays[b]; });
    for (std::size_t index : order) {
      std::this_thread::sleep_until(started + std::chrono::milliseconds(delays[index]));
      runs[index]->kill();
    }
    // Checks wait until the whole group is dead, since decoding between kills would shift the
    // later ones.
    for (std::size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("killed after " + std::to_string(delays[i]) + " ms");
      // Zero is possible as well: a very early kill may leave no chunk file, and a later one may
      // leave an open chunk with a whole fragment in it.
      EXPECT_LE(checkSurvivors(*media_, *runs[i]), 1);
    }
  }
}

}  // namespace
}  // namespace quendrile::recording
