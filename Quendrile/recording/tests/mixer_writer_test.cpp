// The mixer's numeric rules tick by tick on a manual queue, its chunk files through the real
// AAC layer, and its start failures.
#include "Quendrile/recording/mixer_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Quendrile/recording/capture_error.h"
#include "Quendrile/recording/tests/scripted_media_files.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
namespace media_testing = platform::media::testing;
using testing::ScriptedMediaFiles;

// Drives a MixerWriter without real time or threads and compares its callbacks and written frames
// with exact numbers. A Harness owns a manual queue, a fake media layer and a temporary folder; a
// case starts the mixer, feeds samples into its two rings and advances the queue by 0.1 s per
// drain. Callbacks append to Events, while the scripted files keep the interleaved samples, so a
// case can check both what was reported and what was recorded. Blocks are mostly 4,800 frames,
// which is 0.1 s at 48 kHz. One test swaps in the real AAC layer and decodes its chunks.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so the comparison with the expected
  // text fails.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Entries stay in callback order, so a whole vector can be compared with the expected history; an
// empty vector means that the callback never ran.
struct Events {
  std::vector<std::pair<int, std::string>> chunks;
  std::vector<double> drifts;
  std::vector<std::pair<double, double>> levels;
  std::vector<std::string> errors;
  std::vector<std::pair<int, std::string>> stalls;  // tick, source
};

// A mixer on a manual queue over scripted writers: each tick() is one drain of the timer.
class Harness {
 public:
  // A null media selects the scripted writers. written() and channel() read only those, so they
  // report nothing for a mixer on real media. The floor is the shortest chunk length in seconds:
  // 60 by default, 1 where a test needs to rotate after ten ticks.
  explicit Harness(platform::media::MediaFiles* media = nullptr, int floor = 60)
      : queue_(std::make_shared<dispatch::ManualQueue>("mixer")),
        mixer(media != nullptr ? *media : scripted, queue_, floor) {
    mixer.onChunkDone = [this](int index, const std::string& path) {
      events.chunks.emplace_back(index, path);
    };
    mixer.onDrift = [this](double seconds) { events.drifts.push_back(seconds); };
    mixer.onLevel = [this](double mic, double sys) { events.levels.emplace_back(mic, sys); };
    mixer.onWriteError = [this](const std::string& message) { events.errors.push_back(message); };
    mixer.onStall = [this](const std::string& source) {
      events.stalls.emplace_back(ticks, source);
    };
  }

  fs::path dir() const { return folder / "run"; }
  void start(int chunkSeconds = 60, bool processing = false) {
    mixer.start(dir(), chunkSeconds, processing);
  }
  void tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      // Counted before the queue advances, so a stall reported during the first drain is stored
      // with tick 1.
      ++ticks;
      queue_->advanceBy(dispatch::seconds(0.1));
    }
  }
  // The default host time equals the one in sys(), so sources fed with it start aligned and cause
  // no drift event. The default values 0.5 and 0.25 are exact in binary, so written samples can be
  // compared with ==.
  void mic(std::size_t n, float value = 0.5f, double host = 100.0) {
    std::vector<float> samples(n, value);
    mixer.feedMic(samples.data(), static_cast<long>(n), host);
  }
  void sys(std::size_t n, float value = 0.25f, double host = 100.0) {
    std::vector<float> samples(n, value);
    mixer.feedSys(samples.data(), static_cast<long>(n), host);
  }
  // Ticks on which both sources delivered `frames` samples.
  void healthyTicks(int count, std::size_t frames = 4800) {
    for (int i = 0; i < count; ++i) {
      mic(frames);
      sys(frames);
      tick();
    }
  }
  // Frames the scripted writers received.
  std::size_t written() const { return scripted.totalFrames(); }
  // Channel `channel` of every frame written, across the chunks.
  std::vector<float> channel(int channel) const {
    std::vector<float> out;
    for (const auto& file : scripted.files()) {
      for (std::size_t f = 0; f < file->frames(); ++f) {
        // Frames are stored as left and right pairs: frame f has its microphone sample at 2f and
        // its system sample at 2f + 1.
        out.push_back(file->interleaved[2 * f + static_cast<std::size_t>(channel)]);
      }
    }
    return out;
  }

  // Declaration order matters: members are built from top to bottom and destroyed in reverse. The
  // mixer is constructed from scripted and queue_, so both must come before it, which is why the
  // private queue sits between two public sections.
  media_testing::TemporaryFolder folder;
  ScriptedMediaFiles scripted;

 private:
  std::shared_ptr<dispatch::ManualQueue> queue_;

 public:
  MixerWriter mixer;
  Events events;
  int ticks = 0;
};

struct TickCase {
  std::string name;
  // An ASSERT that fails in here returns from the case's function only, which is enough because
  // the test body does nothing after it.
  std::function<void(Harness&)> run;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TickCase& c, std::ostream* out) { *out << c.name; }

class MixerTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(MixerTicks, FollowsTheDrainRules) {
  // A floor of 1 lets a case ask for one-second chunks; those that call start() without arguments
  // still get 60 seconds.
  Harness h(nullptr, 1);
  GetParam().run(h);
}

const TickCase kTickCases[] = {
    {"AlignmentOfAQuarterSecondDropsTheEarlierSourcesOldestSamples",
     [](Harness& h) {
       h.start();
       std::vector<float> ramp(60000);
       std::iota(ramp.begin(), ramp.end(), 0.0f);
       // The ramp's values equal their indexes, so the first written value tells how many samples
       // were dropped: 0.25 s x 48,000 = 12,000, which leaves 48,000 to match the system side.
       h.mixer.feedMic(ramp.data(), 60000, 10.0);
       h.sys(48000, 0.25f, 10.25);
       h.tick();
       EXPECT_EQ(h.events.drifts, std::vector<double>{0.25});
       ASSERT_EQ(h.written(), 48000u);
       // Stored float sample values are exact integers below 2^24.
       EXPECT_EQ(h.channel(0).front(), 12000.0f);
       EXPECT_EQ(h.mixer.micRing().count(), 0u);
     }},
    {"AlignmentWaitsForBothSourcesAndHappensOnce",
     [](Harness& h) {
       h.start();
       h.mic(12000, 0.5f, 20.0);
       // With one source there is no offset to compute yet, so the microphone samples must stay in
       // the ring. After the next feed it holds 16,800; dropping 12,000 leaves 4,800 on both
       // sides.
       h.tick();
       EXPECT_TRUE(h.events.drifts.empty());
       EXPECT_EQ(h.mixer.micRing().count(), 12000u);
       h.mic(4800, 0.5f, 20.0);
       h.sys(4800, 0.25f, 20.25);
       h.tick();
       EXPECT_EQ(h.events.drifts, std::vector<double>{0.25});
       EXPECT_EQ(h.written(), 4800u);
       h.mic(4800);
       h.sys(4800);
       h.tick(3);
       EXPECT_EQ(h.events.drifts.size(), 1u);
     }},
    {"StartsOneAndAHalfSecondsApartAreNotAligned",
     [](Harness& h) {
       h.start();
       h.mic(48000, 0.5f, 10.0);
       h.sys(48000, 0.25f, 11.5);
       // An offset of 1.5 s causes no cut, so the three drains write 48,000, 4,800 and 4,800
       // frames. The blocks fed after the last drain stay in the rings.
       for (int i = 0; i < 3; ++i) {
         h.tick();
         h.mic(4800);
         h.sys(4800);
       }
       EXPECT_TRUE(h.events.drifts.empty());
       EXPECT_EQ(h.written(), 48000u + 2 * 4800u);
     }},
    {"BacklogDifferencesAreCutBackToExactly4800FromTheLongerRing",
     [](Harness&) {
       struct Backlog {
         std::size_t mic, sys;
         std::vector<double> drifts;
         std::size_t micLeft, sysLeft;
       };
       // For 10,800 against 4,800 the difference is 6,000, so 1,200 samples (0.025 s) go and 9,600
       // remain; the drain then writes the shorter length, 4,800, and leaves 4,800. A difference
       // of exactly 4,800 is kept, and one sample more causes a cut of one.
       const Backlog backlogs[] = {{10800, 4800, {0.025}, 4800, 0},
                                   {4800, 10800, {0.025}, 0, 4800},
                                   {9600, 4800, {}, 4800, 0},
                                   {4800, 9601, {1.0 / 48000}, 0, 4800}};
       for (const auto& b : backlogs) {
         Harness h;
         h.start();
         h.mic(b.mic);
         h.sys(b.sys);
         h.tick();
         EXPECT_EQ(h.events.drifts, b.drifts) << b.mic << " " << b.sys;
         EXPECT_EQ(h.written(), 4800u);
         EXPECT_EQ(h.mixer.micRing().count(), b.micLeft);
         EXPECT_EQ(h.mixer.sysRing().count(), b.sysLeft);
       }
     }},
    {"ASystemSourceThatNeverDeliversIsRecordedAsSilenceAndReportedAtTick50",
     [](Harness& h) {
       h.start();
       for (int i = 1; i <= 9; ++i) {
         h.mic(4800);
         h.tick();
       }
       EXPECT_EQ(h.written(), 0u);
       // The tenth tick without system samples ends the wait: the held 10 x 4,800 microphone
       // frames are written at once, with zeros on the right. No stall is reported yet, unlike for
       // a source that has delivered before and then stops.
       h.mic(4800);
       h.tick();
       EXPECT_EQ(h.written(), 48000u);
       EXPECT_TRUE(h.events.stalls.empty());
       for (int i = 11; i <= 60; ++i) {
         h.mic(4800);
         h.tick();
       }
       EXPECT_EQ(h.written(), 60u * 4800u);
       const auto right = h.channel(1);
       EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float v) { return v == 0; }));
       const auto left = h.channel(0);
       EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return v == 0.5f; }));
       EXPECT_EQ(h.events.stalls, (std::vector<std::pair<int, std::string>>{{50, "sys"}}));
     }},
    {"AMicrophoneThatStopsIsReportedAtEachStall",
     [](Harness& h) {
       h.start();
       auto run = [&](int from, int to, bool micDelivers) {
         for (int i = from; i <= to; ++i) {
           if (micDelivers) h.mic(4800);
           h.sys(4800);
           h.tick();
         }
       };
       run(1, 5, true);
       EXPECT_EQ(h.written(), 5u * 4800u);
       run(6, 14, false);
       EXPECT_EQ(h.written(), 5u * 4800u);  // the microphone may only be late
       run(15, 19, false);                  // its 10th empty tick is tick 15
       EXPECT_EQ(h.written(), 19u * 4800u);
       // Delivery resets the count of empty ticks, so the next gap is a new stall, and ticks 25 to
       // 34 are its first ten. A gap is reported once however long it goes on: ticks 35 to 40 add
       // no third entry.
       run(20, 24, true);
       run(25, 40, false);
       EXPECT_EQ(h.events.stalls,
                 (std::vector<std::pair<int, std::string>>{{15, "mic"}, {34, "mic"}}));
       EXPECT_EQ(h.written(), 40u * 4800u);
     }},
    {"AChunkRotatesAfterTheWriteThatReachesItsLength",
     [](Harness& h) {
       h.start(1);
       // Ten writes of 4,800 frames reach 48,000, the one-second length, and the tenth closes the
       // file. The next file is created only by a write that needs it.
       h.healthyTicks(10);
       ASSERT_EQ(h.events.chunks.size(), 1u);
       EXPECT_EQ(h.events.chunks[0], std::make_pair(0, (h.dir() / "chunk-000.m4a").string()));
       EXPECT_EQ(h.scripted.files().size(), 1u);
       EXPECT_EQ(h.scripted.files()[0]->frames(), 48000u);
       EXPECT_TRUE(h.scripted.files()[0]->finished);
       EXPECT_FALSE(fs::exists(h.dir() / "chunk-001.m4a"));
       h.tick();  // nothing to write: still no second file
       EXPECT_FALSE(fs::exists(h.dir() / "chunk-001.m4a"));
       h.healthyTicks(1);
       EXPECT_TRUE(fs::exists(h.dir() / "chunk-001.m4a"));
       EXPECT_EQ(h.scripted.files().size(), 2u);
     }},
    {"AFinalFlushOpensTheNextChunkAndASecondStopWritesNothing",
     [](Harness& h) {
       h.start(1);
       h.healthyTicks(10);
       // These 2,400 frames need a second file, since the first chunk is already closed, and they
       // are written although the system ring is empty. The total is 48,000 + 2,400 = 50,400
       // frames, or 1.05 s.
       h.mic(2400);
       const auto first = h.mixer.stop();
       EXPECT_EQ(first.chunks.size(), 2u);
       EXPECT_DOUBLE_EQ(first.durationSec, 50400.0 / 48000.0);
       // Samples fed after stop() must neither reach a file nor change the result.
       h.mic(4800);
       h.sys(4800);
       const auto second = h.mixer.stop();
       EXPECT_EQ(second.chunks, first.chunks);
       EXPECT_EQ(second.durationSec, first.durationSec);
       EXPECT_EQ(h.events.chunks.size(), 2u);
       EXPECT_EQ(h.written(), 50400u);
     }},
    {"AStopRightAfterStartReportsTheEmptyFirstChunk",
     [](Harness& h) {
       h.start();
       // start() opens chunk 0 itself instead of waiting for a write, so there is a file to finish
       // and report even with no frames.
       const auto result = h.mixer.stop();
       EXPECT_EQ(result.chunks, std::vector<std::string>{(h.dir() / "chunk-000.m4a").string()});
       EXPECT_EQ(result.durationSec, 0);
       EXPECT_EQ(h.events.chunks.size(), 1u);
       EXPECT_TRUE(h.events.errors.empty());
     }},
    {"AFailedOpenLosesItsFramesAndTheNextWriteTriesAgain",
     [](Harness& h) {
       h.start(1);
       h.healthyTicks(10);
       // Both errors name chunk-001 because a failed open does not use up the number. Ticks 11 and
       // 12 lose 4,800 frames each and tick 13 opens the file. The lost time is absent from the
       // duration, which is 11 writes of 0.1 s.
       h.scripted.failOpens(2, "no encoder");
       h.healthyTicks(3);
       EXPECT_EQ(h.events.errors,
                 std::vector<std::string>(2, "chunk reopen: chunk-001.m4a: no encoder"));
       EXPECT_EQ(h.events.levels.size(), 11u);
       EXPECT_EQ(h.written(), 11u * 4800u);
       EXPECT_DOUBLE_EQ(h.mixer.stop().durationSec, 11 * 0.1);
       EXPECT_EQ(h.events.chunks.size(), 2u);
     }},
    {"AFailedWriteEndsTheChunkAndTheNextWriteStartsTheNext",
     [](Harness& h) {
       h.start();
       h.healthyTicks(2);
       // The failed third block is dropped and the open file is finished at once. The fourth block
       // opens chunk 1. Three successful writes give 0.3 s; the failed one adds neither duration
       // nor a level.
       h.scripted.failWrites(1, "Invalid argument");
       h.healthyTicks(1);
       EXPECT_EQ(h.events.errors, std::vector<std::string>{"chunk write: Invalid argument"});
       EXPECT_EQ(h.events.levels.size(), 2u);
       ASSERT_EQ(h.events.chunks.size(), 1u);
       EXPECT_TRUE(h.scripted.files()[0]->finished);
       h.healthyTicks(1);
       EXPECT_TRUE(fs::exists(h.dir() / "chunk-001.m4a"));
       ASSERT_EQ(h.scripted.files().size(), 2u);
       EXPECT_EQ(h.scripted.files()[1]->frames(), 4800u);
       const auto result = h.mixer.stop();
       EXPECT_EQ(result.chunks.size(), 2u);
       EXPECT_DOUBLE_EQ(result.durationSec, 0.3);
     }},
    {"NonFiniteSamplesAreWrittenAsZeroAndLevelsAreRootMeanSquares",
     [](Harness& h) {
       h.start();
       std::vector<float> mic(4800, 0.5f);
       mic[0] = std::numeric_limits<float>::quiet_NaN();
       mic[1] = std::numeric_limits<float>::infinity();
       h.mixer.feedMic(mic.data(), 4800, 1.0);
       h.sys(4800, -0.25f, 1.0);
       h.tick();
       const auto left = h.channel(0);
       ASSERT_EQ(left.size(), 4800u);
       EXPECT_EQ(left[0], 0.0f);
       EXPECT_EQ(left[1], 0.0f);
       EXPECT_EQ(left[2], 0.5f);
       ASSERT_EQ(h.events.levels.size(), 1u);
       // The two replaced samples still count in the divisor: 4,798 squares of 0.5 over 4,800
       // samples. A NaN left in the sum would turn the whole level into NaN.
       EXPECT_NEAR(h.events.levels[0].first, std::sqrt(4798 * 0.25 / 4800), 1e-6);
       EXPECT_NEAR(h.events.levels[0].second, 0.25, 1e-6);
       EXPECT_TRUE(h.events.errors.empty());
     }},
    {"AFinalFlushWritesBothBacklogsWholeInWritesOfAtMostOneSecond",
     [](Harness& h) {
       h.start();
       h.mic(100000);
       h.sys(96000);
       const auto result = h.mixer.stop();
       EXPECT_EQ(h.written(), 100000u);
       // Writes of 48,000, 48,000 and 4,000 frames give three levels. The rings differ by 4,000,
       // within the limit of 4,800, so nothing is cut and the right channel is zero from frame
       // 96,000 on.
       EXPECT_EQ(h.events.levels.size(), 3u);
       EXPECT_DOUBLE_EQ(result.durationSec, 100000.0 / 48000.0);
       const auto right = h.channel(1);
       EXPECT_EQ(right[95999], 0.25f);
       EXPECT_EQ(right[96000], 0.0f);
     }},
    {"TheFinalFlushStillBoundsTheBacklogDifference",
     [](Harness& h) {
       h.start();
       h.mic(40000);
       h.sys(30000);
       h.mixer.stop();
       // The backlogs differ by 10,000, so 5,200 microphone samples are dropped before the flush.
       // The remaining 34,800 are all written, the last 4,800 of them beyond the end of the system
       // samples.
       EXPECT_EQ(h.events.drifts, std::vector<double>{5200.0 / 48000.0});
       EXPECT_EQ(h.written(), 34800u);
     }},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MixerTicks, ::testing::ValuesIn(kTickCases),
                         [](const auto& info) { return info.param.name; });

TEST(MixerWriter, TheChunkLengthHasAFloorOfSixtySecondsByDefault) {
  const std::pair<int, int> cases[] = {{30, 60}, {60, 60}, {600, 600}};
  for (const auto& [asked, used] : cases) {
    Harness h;
    EXPECT_EQ(h.mixer.chunkSeconds(), 600);
    // The floor takes effect here: before start() the mixer reports its default of 600. A request
    // of 30 is raised to 60, while 60 and 600 pass unchanged.
    h.start(asked);
    EXPECT_EQ(h.mixer.chunkSeconds(), used) << asked;
  }
}

TEST(MixerWriter, RotatesAfter600WritesOf4800FramesAtSixtySeconds) {
  Harness h;
  h.start(60);
  // 599 writes hold 2,875,200 frames, one block short of 60 x 48,000 = 2,880,000.
  h.healthyTicks(599);
  ASSERT_TRUE(h.events.chunks.empty());
  h.healthyTicks(1);
  ASSERT_EQ(h.events.chunks.size(), 1u);
  EXPECT_EQ(h.scripted.files()[0]->frames(), 2'880'000u);
  EXPECT_FALSE(fs::exists(h.dir() / "chunk-001.m4a"));
  h.healthyTicks(1);
  EXPECT_TRUE(fs::exists(h.dir() / "chunk-001.m4a"));
}

TEST(MixerWriter, FilesLeftByAnEarlierRunAreNeverOverwritten) {
  {
    Harness h;
    fs::create_directories(h.dir());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before start() meets it.
    std::ofstream(h.dir() / "chunk-000.m4a") << "earlier";
    try {
      h.start();
      ADD_FAILURE() << "start accepted an existing chunk";
    } catch (const CaptureError& error) {
      EXPECT_EQ(error.kind(), CaptureError::Kind::write);
    }
    EXPECT_EQ(readText(h.dir() / "chunk-000.m4a"), "earlier");
  }
  {
    Harness h(nullptr, 1);
    fs::create_directories(h.dir());
    std::ofstream(h.dir() / "chunk-001.m4a") << "earlier";
    h.start(1);
    // Ten ticks fill chunk 0, and the eleventh has to open chunk 1, where the older file stands.
    // Since start() has already returned, the failure arrives through onWriteError and not as an
    // exception.
    h.healthyTicks(11);
    ASSERT_EQ(h.events.errors.size(), 1u);
    // rfind with position 0 tests for a prefix only, so the cause that follows it may vary.
    EXPECT_EQ(h.events.errors[0].rfind("chunk reopen: chunk-001.m4a: ", 0), 0u)
        << h.events.errors[0];
    EXPECT_EQ(readText(h.dir() / "chunk-001.m4a"), "earlier");
  }
  {
    Harness h;
    fs::create_directories(h.dir());
    std::ofstream(h.dir() / "processing.pcm") << "earlier";
    try {
      h.start(60, true);
      ADD_FAILURE() << "start accepted an existing processing copy";
    } catch (const CaptureError& error) {
      EXPECT_EQ(error.message(), "processing file exists");
    }
    EXPECT_EQ(readText(h.dir() / "processing.pcm"), "earlier");
  }
}

TEST(MixerWriter, StartFailsWhenTheFirstChunkCannotBeOpened) {
  Harness h;
  // A failed open inside start() is thrown, and its message lacks the "chunk reopen: " prefix that
  // a drain puts before the same failure.
  h.scripted.failOpens(1, "no encoder");
  try {
    h.start();
    ADD_FAILURE() << "start succeeded";
  } catch (const CaptureError& error) {
    EXPECT_EQ(error.kind(), CaptureError::Kind::write);
    EXPECT_EQ(error.message(), "chunk-000.m4a: no encoder");
  }
}

TEST(MixerWriter, CreatesItsFilesPrivatelyInANewFolder) {
  Harness h;
  h.start(60, true);
  const fs::path files[] = {h.dir() / "chunk-000.m4a", h.dir() / "processing.pcm",
                            h.dir() / "processing.samples"};
  for (const auto& path : files) {
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The mask leaves out the file type bits. Files are readable and writable by their owner only;
    // the folder below also needs the owner's search bit, hence 0700.
    EXPECT_EQ(status.st_mode & 0777, 0600u) << path;
  }
  struct stat folder {};
  ASSERT_EQ(::stat(h.dir().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(MixerWriter, AFailingProcessingCopyIsDroppedWhileTheChunksGoOn) {
  Harness h;
  h.start(60, true);
  // The marker can no longer be replaced: the first commit fails.
  fs::remove(h.dir() / "processing.samples");
  // A file can neither be renamed onto a directory nor opened for writing in its place, even by
  // root, so the failure does not depend on who runs the test.
  fs::create_directory(h.dir() / "processing.samples");
  h.healthyTicks(40);
  // One error over 40 drains shows that the copy is abandoned after its first failure. The chunk
  // still receives all 192,000 frames.
  EXPECT_EQ(h.events.errors, std::vector<std::string>{"processing write"});
  EXPECT_TRUE(fs::exists(h.dir() / "processing.failed"));
  EXPECT_EQ(fs::file_size(h.dir() / "processing.failed"), 0u);
  EXPECT_EQ(h.written(), 40u * 4800u);
  EXPECT_EQ(h.events.levels.size(), 40u);
  const auto result = h.mixer.stop();
  EXPECT_EQ(h.events.errors.size(), 1u);  // nothing left to finish
  EXPECT_DOUBLE_EQ(result.durationSec, 4.0);
}

// Real AAC chunks hold exactly the frames the mixer counted, microphone left, system right.
TEST(MixerWriter, ChunksDecodeToTheCountedFramesWithEachSourceOnItsChannel) {
  auto media = platform::media::makeMediaFiles();
  Harness h(media.get(), 1);
  h.start(1, true);
  const auto tone = media_testing::tone(48000, 1, 4800, 440, 0.5f);
  const std::vector<float> silence(4800, 0.0f);
  // The encoder refuses a frame holding a value that is not finite.
  auto damaged = tone;
  damaged[100] = std::numeric_limits<float>::quiet_NaN();
  damaged[200] = -std::numeric_limits<float>::infinity();
  // The tone is on the microphone for 15 ticks, then on the system side for 15. At ten ticks per
  // chunk, chunk 0 is microphone only, chunk 1 holds the change and chunk 2 is system only, so
  // swapped channels would show in chunks 0 and 2. The damaged block falls in chunk 0.
  for (int i = 1; i <= 30; ++i) {
    const bool micSpeaks = i <= 15;
    h.mixer.feedMic((micSpeaks ? (i == 5 ? damaged : tone) : silence).data(), 4800, 1.0);
    h.mixer.feedSys((micSpeaks ? silence : tone).data(), 4800, 1.0);
    h.tick();
  }
  // Half a block is left for stop() to flush. It becomes a fourth chunk because the third is full
  // after tick 30.
  h.mic(2400, 0.1f);
  h.sys(2400, 0.1f);
  const auto result = h.mixer.stop();
  ASSERT_TRUE(h.events.errors.empty()) << h.events.errors.front();
  ASSERT_EQ(result.chunks.size(), 4u);
  EXPECT_DOUBLE_EQ(result.durationSec, (30 * 4800 + 2400) / 48000.0);

  auto rms = [](const std::vector<float>& v) {
    double sum = 0;
    for (float s : v) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(v.size()));
  };
  std::int64_t decoded = 0;
  std::vector<platform::media::Planes> planes;
  for (const auto& path : result.chunks) {
    planes.push_back(media_testing::decodeAll(*media, path));
    ASSERT_EQ(planes.back().size(), 2u);
    decoded += static_cast<std::int64_t>(planes.back()[0].size());
  }
  // Chunks are written in fragments, which cannot mark the end padding of their last packet:
  // each chunk decodes to its counted frames and less than one AAC packet (1,024 frames) more.
  EXPECT_GE(decoded, 30 * 4800 + 2400);
  EXPECT_LT(decoded, 30 * 4800 + 2400 + 1024 * static_cast<std::int64_t>(result.chunks.size()));
  EXPECT_GE(planes[0][0].size(), 48000u);
  EXPECT_LT(planes[0][0].size(), 48000u + 1024u);
  // A sine of amplitude 0.5 has an RMS of about 0.354, so 0.3 leaves room for coding loss. The
  // silent channel is held below a small bound instead of to zero because AAC is lossy.
  EXPECT_GT(rms(planes[0][0]), 0.3);
  EXPECT_LT(rms(planes[0][1]), 0.01);
  EXPECT_LT(rms(planes[2][0]), 0.01);
  EXPECT_GT(rms(planes[2][1]), 0.3);

  // The processing copy: 16 kHz of every frame, all of it committed.
  const auto committed = std::stoll(readText(h.dir() / "processing.samples"));
  // Going from 48 kHz to 16 kHz leaves one sample for three frames: 146,400 / 3 = 48,800. At two
  // bytes each the file holds 97,600 bytes, and equal sizes show that stop() left no uncommitted
  // tail.
  EXPECT_EQ(committed, (30 * 4800 + 2400) / 3);
  EXPECT_EQ(fs::file_size(h.dir() / "processing.pcm"), static_cast<std::uintmax_t>(committed * 2));
}

}  // namespace
}  // namespace quendrile::recording
