// The helper end to end (start, pinning both models, mapping the samples, creating the
// diarizer, processing, the answer) on a 10-minute two-tone recording, against the bare
// in-process SherpaOnnxCreateOfflineSpeakerDiarization + ...Process with the same models and
// configuration, both including the diarizer's creation. The models are the generated test
// models. Wall time, five repetitions each; compare the medians (goal: at most 1.1×).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "helpers/diarization/speaker_diarizer.h"
#include "platform/media/testing/media_fixtures.h"
#include "platform/process/child_process.h"

namespace quendrile::helpers::diarization {
namespace {

constexpr std::int64_t kSamples = 16000 * 600;

struct Setup {
  platform::media::testing::TemporaryFolder folder;
  std::filesystem::path path = folder / "samples.pcm";
  std::vector<float> samples;

  // 5 s of 200 Hz, 2.5 s of silence, 5 s of 1,500 Hz, 2.5 s of silence, over and over.
  Setup() {
    samples.resize(static_cast<std::size_t>(kSamples));
    for (std::int64_t i = 0; i < kSamples; ++i) {
      const double t = static_cast<double>(i % (16000 * 15)) / 16000;
      const double frequency = t < 5 ? 200 : (t >= 7.5 && t < 12.5 ? 1500 : 0);
      samples[static_cast<std::size_t>(i)] =
          frequency == 0 ? 0.0f
                         : 0.5f * static_cast<float>(std::sin(2 * M_PI * frequency * i / 16000));
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    ::chmod(path.c_str(), 0600);
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void HelperEndToEnd(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    const int input = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
    int out[2];
    if (input < 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      state.SkipWithError("cannot open the samples");
      break;
    }
    platform::process::SpawnOptions options;
    options.argv = {QUENDRILE_PINNED_HELPER, "--models", QUENDRILE_TEST_MODELS,
                    std::to_string(kSamples)};
    options.standardInput = input;
    options.standardOutput = out[1];
    auto child = platform::process::Child::spawn(options);
    ::close(out[1]);
    ::close(input);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    ::close(out[0]);
    if (child.wait(std::chrono::minutes(10)) != 0 || answer.find("spk-2") == std::string::npos) {
      state.SkipWithError("the helper failed");
      break;
    }
    benchmark::DoNotOptimize(answer.data());
  }
}

void InProcessSherpa(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    auto diarizer = makeSherpaDiarizer(QUENDRILE_TEST_MODELS);
    auto result = diarizer ? diarizer->process(s.samples.data(), kSamples) : nullptr;
    if (!result || result->speakerCount() != 2) {
      state.SkipWithError("diarization failed");
      break;
    }
    benchmark::DoNotOptimize(result->sortedByStart());
  }
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}
BENCHMARK(InProcessSherpa)->Apply(configure);
BENCHMARK(HelperEndToEnd)->Apply(configure);

}  // namespace
}  // namespace quendrile::helpers::diarization
