// Merging 45 one-minute chunks (48 kHz stereo AAC, our writer's) into one file, against the
// ffmpeg command-line tool joining the same list with its concat demuxer and `-c copy`.
// Wall time, five repetitions each; compare the medians.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "Quendrile/recording/chunk_merger.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace fixtures = platform::media::testing;

constexpr int kChunks = 45;

// Only the first chunk is encoded and the other 44 are byte copies, so all share one format and
// the merger can copy packets, which keeps it comparable with `-c copy`.
struct Setup {
  fixtures::TemporaryFolder folder;
  std::unique_ptr<platform::media::MediaFiles> media = platform::media::makeMediaFiles();
  std::vector<std::string> paths;
  std::filesystem::path list;

  Setup() {
    const auto first = folder / "chunk-000.m4a";
    fixtures::writeChunk(*media, first, 48000 * 60);
    paths.push_back(first.string());
    for (int i = 1; i < kChunks; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "chunk-%03d.m4a", i);
      std::filesystem::copy_file(first, folder / name);
      paths.push_back((folder / name).string());
    }
    list = folder / "list.txt";
    // The stream is flushed and closed when the constructor ends, before ffmpeg can read the list.
    std::ofstream out(list);
    for (const auto& path : paths) out << "file '" << path << "'\n";
  }
};

// Built on the first call, which both benchmarks make before their timed loop, so preparing the
// chunks is not measured.
Setup& setup() {
  static Setup instance;
  return instance;
}

void ChunkMergerMerge(benchmark::State& state) {
  Setup& s = setup();
  const std::string out = (s.folder / "recording.m4a").string();
  for (auto _ : state) {
    const MergeOutcome outcome = ChunkMerger::mergeChunks(*s.media, s.paths, out);
    // SkipWithError does not leave the loop by itself, hence the break.
    if (!outcome.ok()) {
      state.SkipWithError(outcome.failure->c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome.seconds);
  }
}

void FfmpegConcatCopy(benchmark::State& state) {
  Setup& s = setup();
  // `-y` lets later repetitions overwrite ffmpeg.m4a, and `-safe 0` admits absolute paths in the
  // list.
  const std::string command = "ffmpeg -nostdin -v error -y -f concat -safe 0 -i '" +
                              s.list.string() + "' -c copy '" + (s.folder / "ffmpeg.m4a").string() +
                              "'";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    // -1 means no child was made; a missing ffmpeg shows up as the shell's exit status 127.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the ffmpeg command failed (is the ffmpeg package installed?)");
      break;
    }
  }
}

void configure(benchmark::internal::Benchmark* b) {
  // Real time is needed because ffmpeg works in a child process, whose CPU time the benchmark's
  // own would miss. One iteration makes each repetition a single join.
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}
BENCHMARK(FfmpegConcatCopy)->Apply(configure);
BENCHMARK(ChunkMergerMerge)->Apply(configure);

}  // namespace
}  // namespace quendrile::recording
