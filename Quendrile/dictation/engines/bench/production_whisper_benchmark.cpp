// Recognition at the shipped model's size: a generated model with the production layout and
// quantisation (large-v3-turbo, q5_0) whose scripted decoder stops after four tokens, so random
// weights cannot run it to its limit and the figures are the encoder's and a few decoder
// steps'. Each row runs at the thread count the recogniser picks for 2, 4 or 8 processors (the
// program keeps to that many), beside the same work through bare whisper.cpp:
//   BareEncoder      log-mel spectrogram and encoder (whisper_pcm_to_mel, whisper_encode)
//   BareDecoder      the three-token prompt and four single-token steps (whisper_decode)
//   BareWhisperFull  whisper_full with the recogniser's parameters
//   Recognizer       WhisperRecognizer::transcribe, what a dictation waits for
//   BareWhisperFullShortContext  whisper_full with the audio context cut to the audio's length
//                    (not what the recogniser does: what it would save, for the record)
//   Dictation        a fresh recogniser's first dictation and (counter second_ms) its second,
//                    with and without the warm-up; model 0 is the small test model, 1 the
//                    production-size one.
// Arguments: seconds of audio, processors (the decoder: processors). A row runs once: one encoder
// pass of this model takes tens of seconds on two threads.
#include <benchmark/benchmark.h>
#include <whisper.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"

namespace quendrile::dictation {
namespace {

using Clock = std::chrono::steady_clock;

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

const std::string& productionModel() {
  static const std::string path = [] {
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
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

// One bare context and one recogniser for the whole run.
whisper_context* bareContext() {
  static whisper_context* context = load(productionModel());
  return context;
}

// The recogniser's parameters, in English.
whisper_full_params recognizerParams() {
  whisper_full_params params = WhisperRecognizer::baseParams();
  params.language = "en";
  params.detect_language = false;
  return params;
}

bool setUp(benchmark::State& state, int processorsArgument) {
  productionModel();
  if (!fixtures::keepToProcessors(static_cast<int>(state.range(processorsArgument)))) {
    state.SkipWithError("fewer processors than asked for");
    return false;
  }
  state.counters["threads"] = WhisperRecognizer::threadCount();
  return true;
}

void BareEncoder(benchmark::State& state) {
  if (!setUp(state, 1)) return;
  const std::vector<float> samples = audio(static_cast<int>(state.range(0)));
  const int threads = WhisperRecognizer::threadCount();
  for (auto _ : state) {
    if (whisper_pcm_to_mel(bareContext(), samples.data(), static_cast<int>(samples.size()),
                           threads) != 0 ||
        whisper_encode(bareContext(), 0, threads) != 0) {
      state.SkipWithError("encoder failed");
      break;
    }
  }
}

void BareDecoder(benchmark::State& state) {
  if (!setUp(state, 0)) return;
  whisper_context* context = bareContext();
  const int threads = WhisperRecognizer::threadCount();
  // The decoder reads the encoder's output of whatever audio was encoded last; its cost does
  // not depend on the audio's length, so one encoding serves every row.
  static const bool encoded = [&] {
    const std::vector<float> samples = audio(5);
    return whisper_pcm_to_mel(context, samples.data(), static_cast<int>(samples.size()), threads) ==
               0 &&
           whisper_encode(context, 0, threads) == 0;
  }();
  if (!encoded) {
    state.SkipWithError("encoder failed");
    return;
  }
  const whisper_token prompt[] = {whisper_token_sot(context), whisper_token_lang(context, 0),
                                  whisper_token_transcribe(context)};
  const whisper_token sampled[] = {whisper_token_beg(context), 23748, 1002,
                                   whisper_token_eot(context)};
  for (auto _ : state) {
    bool ok = whisper_decode(context, prompt, 3, 0, threads) == 0;
    for (int i = 0; ok && i < 4; ++i)
      ok = whisper_decode(context, &sampled[i], 1, 3 + i, threads) == 0;
    if (!ok) {
      state.SkipWithError("decoder failed");
      break;
    }
  }
}

void runFull(benchmark::State& state, bool shortContext) {
  if (!setUp(state, 1)) return;
  const int seconds = static_cast<int>(state.range(0));
  const std::vector<float> samples = audio(seconds);
  for (auto _ : state) {
    whisper_full_params params = recognizerParams();
    // Fifty encoder frames a second, rounded up to whole seconds.
    if (shortContext) params.audio_ctx = seconds * 50;
    if (whisper_full(bareContext(), params, samples.data(), static_cast<int>(samples.size())) !=
        0) {
      state.SkipWithError("whisper_full failed");
      break;
    }
    std::string text;
    for (int i = 0; i < whisper_full_n_segments(bareContext()); ++i) {
      text += whisper_full_get_segment_text(bareContext(), i);
    }
    benchmark::DoNotOptimize(text);
  }
}

void BareWhisperFull(benchmark::State& state) { runFull(state, false); }
void BareWhisperFullShortContext(benchmark::State& state) { runFull(state, true); }

void Recognizer(benchmark::State& state) {
  if (!setUp(state, 1)) return;
  const std::vector<float> samples = audio(static_cast<int>(state.range(0)));
  const float rms = rmsOf(samples);
  // Loaded per row: the recogniser's queue thread keeps the processors the program had when
  // it was made, and whisper's workers start from it. Its first call is timed cold (a few
  // hundred milliseconds of page faults against tens of seconds).
  WhisperRecognizer recognizer(productionModel(),
                               WhisperRecognizerOptions{.warmUp = false, .debugLog = {}});
  for (auto _ : state) {
    const std::string text = recognizer.transcribe(samples, "en", rms);
    if (text != "hello world") {
      state.SkipWithError(("unexpected transcript: " + text).c_str());
      break;
    }
  }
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

// Arguments: model (0 the small test model, 1 production size), warm-up (0 off, 1 on). Each
// iteration loads a fresh recogniser, waits for its warm-up, and times its first dictation (the
// row's time) and its second (the counter second_ms). Four processors, five seconds of audio.
void Dictation(benchmark::State& state) {
  const bool production = state.range(0) == 1;
  const bool warmUp = state.range(1) == 1;
  const std::string path = production ? productionModel() : fixtures::englishModel().string();
  whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
  if (!fixtures::keepToProcessors(4)) {
    state.SkipWithError("fewer than four processors");
    return;
  }
  const std::vector<float> samples = audio(5);
  const float rms = rmsOf(samples);
  double second = 0;
  for (auto _ : state) {
    WarmUpEnd end;
    WhisperRecognizer fresh(path,
                            WhisperRecognizerOptions{.warmUp = warmUp, .debugLog = end.sink()});
    if (warmUp) end.wait();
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

BENCHMARK(BareEncoder)->Apply(once)->ArgsProduct({{2, 5, 10, 30}, {2, 4, 8}});
BENCHMARK(BareDecoder)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->ArgsProduct({{2, 4, 8}});
BENCHMARK(BareWhisperFull)->Apply(once)->ArgsProduct({{2, 5, 10, 30}, {2, 4, 8}});
BENCHMARK(Recognizer)->Apply(once)->ArgsProduct({{2, 5, 10, 30}, {2, 4, 8}});
BENCHMARK(BareWhisperFullShortContext)->Apply(once)->ArgsProduct({{2, 5, 10, 30}, {4}});
BENCHMARK(Dictation)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Args({0, 0})
    ->Args({0, 1});
BENCHMARK(Dictation)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Args({1, 0})
    ->Args({1, 1});

}  // namespace
}  // namespace quendrile::dictation
