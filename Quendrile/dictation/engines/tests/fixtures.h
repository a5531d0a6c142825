// Test fixtures made on first use in the build tree: tiny Whisper models from the project's
// generator and spoken audio from espeak-ng, as 16 kHz mono samples.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quendrile::dictation::fixtures {

// The folder under the build tree where fixtures are kept.
std::filesystem::path folder();

// A model from tools/fixtures/gen_ggml_whisper.py with `arguments`, kept as `name`.bin.
// Throws std::runtime_error when it cannot be generated.
std::filesystem::path whisperModel(const std::string& name,
                                   const std::vector<std::string>& arguments);

// The scripted models the tests share.
std::filesystem::path englishModel();  // "hello world", English, segment ends at 3.0 s
std::filesystem::path koreanModel();   // "안녕하세요 meeting notes", Korean
// The English model with its weight matrices quantised as the shipped model's are (q5_0).
std::filesystem::path quantizedEnglishModel();
// The shipped model's layout and quantisation (large-v3-turbo, q5_0, about 550 MB) with a
// scripted decoder: "hello world" in English after four sampled tokens, in one segment that
// runs to the end of the window, so its cost is the encoder's and a few decoder steps'.
std::filesystem::path productionSizeModel();
// "quick brown fox" in English, but only behind the initial prompt "one, two".
std::filesystem::path promptedModel();
// Says " one" over and over for any audio and never ends.
std::filesystem::path loopingModel();
// The English model's "hello world" with the full 30-s window, but " one" over and over with a
// window of 15 s or less (see tools/fixtures/gen_ggml_whisper.py).
std::filesystem::path shortWindowLoopModel();
// A model whose encoder is wide and deep enough that one pass takes seconds: what a graph
// computation stopped between its nodes shows against one stopped between passes.
std::filesystem::path slowEncoderModel();

// `text` spoken by espeak-ng with `voice`, as espeak-ng writes it (22,050 Hz 16-bit mono WAV).
std::filesystem::path spokenWav(const std::string& text, const std::string& voice = "en-us");

// `text` spoken by espeak-ng with `voice`, resampled to 16 kHz mono by sox.
std::vector<float> speech(const std::string& text, const std::string& voice = "en-us");

// Whisper's worker threads wait for each other by spinning, so on a machine shared with other
// work their times swing widely: a benchmark keeps to QUENDRILE_BENCH_CPUS processors (default
// 3, which gives the recogniser one thread; 0 keeps them all). Call it before any thread starts.
void limitBenchmarkProcessors();

// Keeps this process to the first `count` of the processors it had at the first call of this
// function (or of limitBenchmarkProcessors); false when it had fewer. Whisper makes its worker
// threads per call, so they follow.
bool keepToProcessors(int count);

}  // namespace quendrile::dictation::fixtures
