// 900 s of samples (14,400,000) through the Qwen transport to the scripted helper, which reads
// them and answers their checksum, beside the same bytes written in the same blocks to a child
// that discards them (/bin/cat to the null device): what the frames, the helper's read and
// the answer add to moving the audio to another process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Quendrile/dictation/engines/qwen/qwen_pipe_transport.h"
#include "helpers/qwen/frames.h"
#include "helpers/qwen/scripted_runner.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::dictation {
namespace {

namespace fs = std::filesystem;

const std::vector<float>& audio() {
  static const std::vector<float> samples = [] {
    std::vector<float> out(QwenPipeTransport::maxSamples);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(i % 997) / 997.0f;
    return out;
  }();
  return samples;
}

// With `checksum` the helper answers the samples' checksum (one more pass over them); without,
// a fixed text, which leaves the transport, the frames and the helper's read.
void toScriptedHelper(benchmark::State& state, bool checksum) {
  const fs::path folder =
      fs::temp_directory_path() / ("quendrile-qwen-transport-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / qwen::scriptFileName)
      << (checksum ? "{}" : R"({"answers":[{"text":"fixed"}]})");
  dispatch::ManualQueue deadlines("qwen-deadlines");
  QwenPipeTransport::Options options;
  options.executable = QUENDRILE_QWEN_HELPER_SCRIPTED;
  options.modelFolder = folder.string();
  options.deadlines = &deadlines;
  auto transport = QwenPipeTransport::make(options);
  const auto& samples = audio();
  const std::string expected = checksum ? qwen::sampleChecksumText(samples) : "fixed";
  if (transport->transcribe(samples, {}).text != expected) {  // starts the helper
    state.SkipWithError("wrong checksum");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(transport->transcribe(samples, {}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples.size() * 4));
  transport.reset();
  deadlines.advanceBy(dispatch::seconds(1));
  fs::remove_all(folder);
}

void toDiscardingChild(benchmark::State& state) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return state.SkipWithError("no socket pair");
  }
  platform::process::SpawnOptions options;
  options.argv = {"/bin/cat"};
  options.standardInput = pair[1];
  auto child = platform::process::Child::spawn(options);
  ::close(pair[1]);
  const auto& samples = audio();
  const std::string request =
      qwen::encodeFrame(R"({"type":"transcribe","id":1,"samples":14400000})");
  for (auto _ : state) {
    qwen::writeAll(pair[0], request);
    for (std::size_t at = 0; at < samples.size(); at += QwenPipeTransport::samplesPerWrite) {
      const std::size_t count = std::min(QwenPipeTransport::samplesPerWrite, samples.size() - at);
      if (qwen::writeAll(pair[0], std::string_view(reinterpret_cast<const char*>(&samples[at]),
                                                   count * sizeof(float))) != 0) {
        state.SkipWithError("write failed");
        break;
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples.size() * 4));
  ::close(pair[0]);
  child.wait(std::chrono::seconds(5));
}

BENCHMARK_CAPTURE(toScriptedHelper, checksum, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(toScriptedHelper, fixedText, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toDiscardingChild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quendrile::dictation
