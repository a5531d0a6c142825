// WhisperRecognizer against a bare whisper_full call on the same generated model, audio and
// parameters (the audio context sized to the dictation, as the recogniser sizes it): what the
// recogniser adds (its queue, prompt, the deadline and step checks asked between graph nodes and
// decoder steps, and segment joining).
#include <benchmark/benchmark.h>
#include <whisper.h>

#include <cstdlib>
#include <stdexcept>

#include "Quendrile/dictation/engines/speech_backend.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "Quendrile/dictation/engines/transcript_assembly.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"

namespace quendrile::dictation {
namespace {

const std::vector<float>& audio() {
  static const std::vector<float> samples =
      fixtures::speech("Hello world, this is a dictation benchmark.");
  return samples;
}

// Both sides run whisper.cpp with the recogniser's thread count, on the processors that
// fixtures::limitBenchmarkProcessors leaves.
const std::string& modelPath() {
  static const std::string path = [] {
    fixtures::limitBenchmarkProcessors();
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    speech_backend::load();
    return fixtures::englishModel().string();
  }();
  return path;
}

void BareWhisperFull(benchmark::State& state) {
  whisper_context_params contextParams = whisper_context_default_params();
  contextParams.use_gpu = true;
  contextParams.flash_attn = true;
  whisper_context* context = whisper_init_from_file_with_params(modelPath().c_str(), contextParams);
  if (context == nullptr) throw std::runtime_error("model did not load");
  for (auto _ : state) {
    whisper_full_params params = WhisperRecognizer::baseParams();
    params.language = "en";
    params.detect_language = false;
    params.audio_ctx = dictationAudioContext(audio().size());
    if (whisper_full(context, params, audio().data(), static_cast<int>(audio().size())) != 0) {
      state.SkipWithError("whisper_full failed");
      break;
    }
    std::string text;
    for (int i = 0; i < whisper_full_n_segments(context); ++i) {
      text += whisper_full_get_segment_text(context, i);
    }
    benchmark::DoNotOptimize(text);
  }
  whisper_free(context);
}

void RecognizerTranscribe(benchmark::State& state) {
  WhisperRecognizer recognizer(modelPath());
  for (auto _ : state) {
    std::string text = recognizer.transcribe(audio(), "en", 0.1f);
    if (text != "hello world") {
      state.SkipWithError("unexpected transcript");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
}

// Wall time: the recogniser's work runs on its own queue's thread. QUENDRILE_BENCH_ITERATIONS
// fixes the iteration count, for instruction counts under callgrind (two runs with different
// counts give the cost of one iteration without the model loading).
void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  if (const char* n = std::getenv("QUENDRILE_BENCH_ITERATIONS")) {
    b->Iterations(std::atoi(n));
  } else {
    b->MinTime(3.0);
  }
}
BENCHMARK(BareWhisperFull)->Apply(configure);
BENCHMARK(RecognizerTranscribe)->Apply(configure);

}  // namespace
}  // namespace quendrile::dictation
