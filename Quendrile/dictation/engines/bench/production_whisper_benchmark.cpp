// Recognition at the shipped model's size: a generated model with the production layout and
// quantisation (large-v3-turbo, q5_0) whose scripted decoder stops after four tokens, so random
// weights cannot run it to its limit and the figures are the encoder's and a few decoder
// steps'. Every row runs once on this program's processors kept to the number its arguments
// name (the recogniser then picks its thread count from them); each comparison's sides come
// one after the other, round after round, so a change in the machine's load falls on both.
//   Recognizer       WhisperRecognizer::transcribe, what a dictation waits for, with the window
//                    sized to the audio (window 0) or the full 30-s window (window 1)
//   BareWhisperFull  whisper_full with the recogniser's parameters at the same audio context
//   Threads          whisper_full at the sized window on a given number of threads, with no
//                    other load or beside stress-ng keeping half the processors busy
//   Dictation        a fresh recogniser's first dictation after its warm-up and (counter
//                    second_ms) its second, five and twenty seconds long
// Arguments: round, seconds of audio, processors, then the row's own (window; threads and load).
// The counters say the thread count, the audio context and the load average at the row's start.
// QUENDRILE_BENCH_FULL=1 runs the whole grid and three rounds; the default is the quick cells
// (5-s dictations on four processors, 20-s ones on eight). QUENDRILE_BENCH_CPU_VARIANT names the
// CPU backend module to run on ("haswell" loads libggml-cpu-haswell.so), the best one otherwise.
#include <benchmark/benchmark.h>
#include <ggml-backend.h>
#include <unistd.h>
#include <whisper.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Quendrile/dictation/engines/speech_backend.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "platform/testing/child_process.h"

namespace quendrile::dictation {
namespace {

using Clock = std::chrono::steady_clock;

bool fullGrid() {
  const char* setting = std::getenv("QUENDRILE_BENCH_FULL");
  return setting != nullptr && setting[0] != '\0' && setting[0] != '0';
}

// Speech repeated to `seconds` at 16 kHz.
std::vector<float> audio(int seconds) {
  static const std::vector<float> speech =
      fixtures::speech("Hello world, this is a dictation benchmark at the size of the real model.");
  std::vector<float> samples(static_cast<std::size_t>(seconds) * 16000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = speech[i % speech.size()];
  return samples;
}

float rmsOf(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// The CPU backend: the variant QUENDRILE_BENCH_CPU_VARIANT names, else the best one.
void loadBackend() {
  const char* variant = std::getenv("QUENDRILE_BENCH_CPU_VARIANT");
  if (variant != nullptr && variant[0] != '\0') {
    const std::string module =
        speech_backend::moduleFolder() + "/libggml-cpu-" + std::string(variant) + ".so";
    if (ggml_backend_load(module.c_str()) == nullptr) {
      throw std::runtime_error("no CPU backend in " + module);
    }
  }
  if (!speech_backend::load()) throw std::runtime_error("no CPU backend");
}

const std::string& productionModel() {
  static const std::string path = [] {
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    loadBackend();
    return fixtures::productionSizeModel().string();
  }();
  return path;
}

whisper_context* load(const std::string& path) {
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = true;
  params.flash_attn = true;
  whisper_context* context = whisper_init_from_file_with_params(path.c_str(), params);
  if (context == nullptr) throw std::runtime_error("model did not load: " + path);
  return context;
}

// The recogniser's parameters, in English, at `context` positions (0: the full window).
whisper_full_params recognizerParams(int context) {
  whisper_full_params params = WhisperRecognizer::baseParams();
  params.language = "en";
  params.detect_language = false;
  params.audio_ctx = context;
  return params;
}

bool keepTo(benchmark::State& state, int processors) {
  productionModel();
  if (!fixtures::keepToProcessors(processors)) {
    state.SkipWithError("fewer processors than asked for");
    return false;
  }
  state.counters["threads"] = WhisperRecognizer::threadCount();
  state.counters["load"] = loadAverage();
  return true;
}

// Both sides of a comparison load their model per row, after the row has narrowed the
// processors (the recogniser's queue thread and whisper's workers keep the processors of the
// thread that made them), and are timed on their first call.
void Recognizer(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(1));
  const bool sized = state.range(3) == 0;
  if (!keepTo(state, static_cast<int>(state.range(2)))) return;
  const std::vector<float> samples = audio(seconds);
  const float rms = rmsOf(samples);
  WhisperRecognizerOptions options;
  options.warmUp = false;
  options.debugLog = [](std::string_view) {};
  options.sizedWindow = sized;
  WhisperRecognizer recognizer(productionModel(), options);
  for (auto _ : state) {
    std::string text;
    try {
      text = recognizer.transcribe(samples, "en", rms);
    } catch (const WhisperRecognizer::RecognizerError& e) {
      // A processor too slow for the recognition's deadline: the row says so, the rest run.
      state.SkipWithError(e.what());
      break;
    }
    if (text != "hello world") {
      state.SkipWithError(("unexpected transcript: " + text).c_str());
      break;
    }
  }
  state.counters["context"] = sized ? dictationAudioContext(samples.size()) : fullAudioContext;
}

void BareWhisperFull(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(1));
  const bool sized = state.range(3) == 0;
  if (!keepTo(state, static_cast<int>(state.range(2)))) return;
  const std::vector<float> samples = audio(seconds);
  const int context = sized ? dictationAudioContext(samples.size()) : 0;
  whisper_context* bare = load(productionModel());
  for (auto _ : state) {
    whisper_full_params params = recognizerParams(context);
    if (whisper_full(bare, params, samples.data(), static_cast<int>(samples.size())) != 0) {
      state.SkipWithError("whisper_full failed");
      break;
    }
    std::string text;
    for (int i = 0; i < whisper_full_n_segments(bare); ++i) {
      text += whisper_full_get_segment_text(bare, i);
    }
    benchmark::DoNotOptimize(text);
  }
  whisper_free(bare);
  state.counters["context"] = context == 0 ? fullAudioContext : context;
}

// stress-ng keeping `workers` processors busy while it lives.
class Load {
 public:
  explicit Load(int workers) {
    if (workers <= 0) return;
    process_ = std::make_unique<platform::testing::ChildProcess>(
        std::vector<std::string>{"stress-ng", "--cpu", std::to_string(workers), "--cpu-method",
                                 "matrixprod", "--quiet"},
        std::vector<std::string>{}, "/dev/null");
    std::this_thread::sleep_for(std::chrono::seconds(2));  // up to speed
  }
  ~Load() {
    if (process_) process_->terminate();
  }

 private:
  std::unique_ptr<platform::testing::ChildProcess> process_;
};

// Arguments: round, seconds, threads, load (0 quiet, 1 stress-ng on half the processors). The
// program keeps all processors: the threads and the load share them as on a desktop.
void Threads(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  productionModel();
  const int processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  fixtures::keepToProcessors(processors);
  whisper_context* bare = load(productionModel());
  const Load load(state.range(3) == 1 ? processors / 2 : 0);
  state.counters["threads"] = threads;
  state.counters["load"] = loadAverage();
  const std::vector<float> samples = audio(seconds);
  whisper_full_params params = recognizerParams(dictationAudioContext(samples.size()));
  params.n_threads = threads;
  for (auto _ : state) {
    if (whisper_full(bare, params, samples.data(), static_cast<int>(samples.size())) != 0) {
      state.SkipWithError("whisper_full failed");
      break;
    }
  }
  whisper_free(bare);
}

// A recogniser's debug line that says its warm-up is over.
class WarmUpEnd {
 public:
  platform::LogSink sink() {
    return [this](std::string_view line) {
      if (line.find("warm-up took") == std::string_view::npos) return;
      std::lock_guard lock(mutex_);
      over_ = true;
      changed_.notify_all();
    };
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return over_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool over_ = false;
};

// Arguments: round, seconds, processors. A fresh recogniser warms up, then its first dictation
// is the row's time and its second the counter second_ms.
void Dictation(benchmark::State& state) {
  if (!keepTo(state, static_cast<int>(state.range(2)))) return;
  const std::vector<float> samples = audio(static_cast<int>(state.range(1)));
  const float rms = rmsOf(samples);
  double second = 0;
  for (auto _ : state) {
    WarmUpEnd end;
    WhisperRecognizer fresh(productionModel(),
                            WhisperRecognizerOptions{.warmUp = true, .debugLog = end.sink()});
    end.wait();
    auto start = Clock::now();
    const std::string first = fresh.transcribe(samples, "en", rms);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    const std::string next = fresh.transcribe(samples, "en", rms);
    second += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (first != "hello world" || next != "hello world") {
      state.SkipWithError(("unexpected transcript: " + first + " / " + next).c_str());
      break;
    }
  }
  state.counters["second_ms"] = second / static_cast<double>(state.iterations());
}

void once(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

// The rows in the order they run: round by round, and inside a round each comparison's sides
// next to each other.
const bool registered = [] {
  const bool full = fullGrid();
  const int rounds = full ? 3 : 1;
  const std::vector<int> seconds = full ? std::vector<int>{2, 5, 10, 20} : std::vector<int>{5};
  const std::vector<int> processors = full ? std::vector<int>{2, 4, 8} : std::vector<int>{4};
  for (int round = 0; round < rounds; ++round) {
    for (int p : processors) {
      for (int s : seconds) {
        for (int window : {0, 1}) {
          benchmark::RegisterBenchmark("Recognizer", Recognizer)
              ->Apply(once)
              ->Args({round, s, p, window});
          benchmark::RegisterBenchmark("BareWhisperFull", BareWhisperFull)
              ->Apply(once)
              ->Args({round, s, p, window});
        }
      }
    }
    // Twenty-second dictations against today's full window, on eight processors.
    if (!full) {
      for (int window : {0, 1}) {
        benchmark::RegisterBenchmark("Recognizer", Recognizer)
            ->Apply(once)
            ->Args({round, 20, 8, window});
      }
    }
    const std::vector<int> threads = full ? std::vector<int>{1, 2, 4, 6} : std::vector<int>{2, 6};
    for (int loaded : {0, 1}) {
      for (int t : threads) {
        benchmark::RegisterBenchmark("Threads", Threads)->Apply(once)->Args({round, 5, t, loaded});
      }
    }
  }
  if (full) {
    for (int s : {5, 20}) {
      benchmark::RegisterBenchmark("Dictation", Dictation)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1)
          ->Args({0, s, 4});
    }
  }
  return true;
}();

}  // namespace
}  // namespace quendrile::dictation
