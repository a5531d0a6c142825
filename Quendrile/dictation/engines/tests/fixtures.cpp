/*
 * Turns requests for test models and speech into files on disk, running an external program only
 * when the wanted file is not there yet. The model functions differ just in the name and arguments
 * they pass to whisperModel(), which like the audio functions goes through once() and run().
 * Speech takes two cached steps, synthesis by espeak-ng and conversion by sox, before its samples
 * are loaded into memory. The processor functions at the end are separate from this: they narrow
 * the CPU affinity, counting from the mask saved at the first call.
 */
#include "Quendrile/dictation/engines/tests/fixtures.h"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/audio/wav_file.h"
#include "platform/testing/child_process.h"

namespace quendrile::dictation::fixtures {
namespace {

namespace fs = std::filesystem;

// CTest sets both folders; programs started by hand (benchmarks) use the build's own.
fs::path sourceDir() {
  const char* dir = std::getenv("QUENDRILE_SOURCE_DIR");
  return dir != nullptr ? dir : QUENDRILE_FIXTURE_SOURCE_DIR;
}

// Any status other than 0 becomes an exception. Inside once() that leaves before the rename, so a
// failed program never produces a target and the next request tries again.
void run(const std::vector<std::string>& argv, const fs::path& log,
         std::chrono::minutes limit = std::chrono::minutes(2)) {
  platform::testing::ChildProcess child(argv, {}, log.string());
  auto status = child.wait(limit);
  if (status != 0) {
    throw std::runtime_error(argv[0] + " failed (see " + log.string() + ")");
  }
}

// Makes `target` with `make(temporary)` unless it exists; the rename keeps parallel tests
// from reading a half-written file.
fs::path once(const fs::path& target, const std::function<void(const fs::path&)>& make) {
  // Existence is the whole test: a file made with other arguments under the same name is returned
  // as it is.
  if (fs::exists(target)) return target;
  fs::path temporary = target;
  // The process id gives each process its own temporary file. It lies beside the target, so the
  // rename stays within one file system and replaces the name in one step.
  temporary += ".tmp" + std::to_string(getpid());
  make(temporary);
  fs::rename(temporary, target);
  return target;
}

// Decimal digits of a hash, so that text with spaces, slashes or Korean letters can be part of a
// file name. Should another standard library hash differently, the fixture is simply made again
// under a new name.
std::string safeName(const std::string& text) {
  std::size_t h = std::hash<std::string>{}(text);
  return std::to_string(h);
}

}  // namespace

fs::path folder() {
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  fs::path dir =
      fs::path(binary ? binary : fs::temp_directory_path().string()) / "test-fixtures" / "engines";
  fs::create_directories(dir);
  return dir;
}

// The file is found again by `name` alone, so changed arguments need a new name or the old file
// deleted.
fs::path whisperModel(const std::string& name, const std::vector<std::string>& arguments) {
  return once(folder() / (name + ".bin"), [&](const fs::path& out) {
    std::vector<std::string> argv{
        "/usr/bin/python3", (sourceDir() / "tools" / "fixtures" / "gen_ggml_whisper.py").string(),
        out.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The production-size model takes minutes of numpy work; the small ones seconds.
    run(argv, folder() / (name + ".log"), std::chrono::minutes(20));
  });
}

fs::path englishModel() {
  return whisperModel("scripted-en", {"--mode", "scripted", "--lang", "en", "--text", "hello world",
                                      "--end-ts", "3.0"});
}

fs::path koreanModel() {
  return whisperModel("scripted-ko", {"--mode", "scripted", "--lang", "ko", "--text",
                                      "안녕하세요 meeting notes", "--end-ts", "3.0"});
}

// The same arguments as englishModel() plus --ftype 8; its own name keeps the two files apart.
fs::path quantizedEnglishModel() {
  return whisperModel("scripted-en-q5_0", {"--mode", "scripted", "--lang", "en", "--text",
                                           "hello world", "--end-ts", "3.0", "--ftype", "8"});
}

fs::path productionSizeModel() {
  return whisperModel("scripted-large-v3-turbo-q5_0",
                      {"--layout", "large-v3-turbo", "--ftype", "8", "--mode", "scripted",
                       "--lang", "en", "--text", "hello world"});
}

fs::path promptedModel() {
  // <|startofprev|> "one" "," " two": four positions ahead of the transcript.
  return whisperModel("scripted-prompted",
                      {"--mode", "scripted", "--lang", "en", "--text", "quick brown fox",
                       "--end-ts", "3.0", "--prompt-shift", "4"});
}

fs::path loopingModel() {
  return whisperModel("scripted-loop", {"--mode", "scripted", "--lang", "en", "--text",
                                        "hello world", "--loop", "one"});
}

fs::path shortWindowLoopModel() {
  return whisperModel("scripted-short-window-loop",
                      {"--mode", "scripted", "--lang", "en", "--text", "hello world", "--end-ts",
                       "3.0", "--loop-in-short-window", "one"});
}

// Six audio layers against one text layer, at a state width of 1024, put nearly all the work in
// the encoder.
fs::path slowEncoderModel() {
  return whisperModel(
      "scripted-slow-encoder",
      {"--mode", "scripted", "--lang", "en", "--text", "hello world", "--state", "1024", "--heads",
       "16", "--audio-layers", "6", "--text-layers", "1", "--ftype", "8"});
}

fs::path spokenWav(const std::string& text, const std::string& voice) {
  // Voice and text both enter the key, so one sentence in two voices makes two files.
  const std::string key = safeName(voice + "|" + text);
  return once(folder() / ("spoken-" + key + ".wav"), [&](const fs::path& out) {
    run({"espeak-ng", "-v", voice, "-w", out.string(), text}, folder() / "espeak.log");
  });
}

std::vector<float> speech(const std::string& text, const std::string& voice) {
  const std::string key = safeName(voice + "|" + text);
  const fs::path raw = spokenWav(text, voice);
  // The temporary name ends in .tmp and the process id, so sox cannot tell the format from the
  // extension; `-t wav` states it.
  fs::path wav = once(folder() / ("speech-" + key + ".wav"), [&](const fs::path& out) {
    run({"sox", raw.string(), "-r", "16000", "-c", "1", "-e", "floating-point", "-b", "32", "-t",
         "wav", out.string()},
        folder() / "sox.log");
  });
  platform::WavAudio audio = platform::readWav(wav);
  // The copy below takes the raw bytes as floats, one per frame, so the format has to be checked
  // first. With 16-bit mono, n frames hold 2n bytes and the copy would read 4n.
  if (audio.format.sampleRate != 16000 || audio.format.channels != 1 ||
      audio.format.sampleType != platform::SampleType::float32) {
    throw std::runtime_error("unexpected speech fixture format");
  }
  std::vector<float> samples(audio.frames());
  std::memcpy(samples.data(), audio.bytes.data(), samples.size() * sizeof(float));
  return samples;
}

void limitBenchmarkProcessors() {
  const char* setting = std::getenv("QUENDRILE_BENCH_CPUS");
  // atoi gives 0 for text that is not a number, which like 0 or a negative value leaves the
  // affinity alone.
  const int limit = setting != nullptr ? std::atoi(setting) : 3;
  if (limit > 0) keepToProcessors(limit);
}

bool keepToProcessors(int count) {
  // Saved once, before the first narrowing, so a later call can widen again: from 8 processors to
  // 3 and then to 6.
  static const cpu_set_t initial = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
  }();
  if (CPU_COUNT(&initial) < count) return false;
  cpu_set_t kept;
  CPU_ZERO(&kept);
  // Takes the lowest-numbered allowed processors: from {0, 2, 4, 6} a count of 3 keeps {0, 2, 4}.
  // A count of 0 leaves the mask empty, which the kernel refuses, so the result is false.
  for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < count; ++cpu) {
    if (CPU_ISSET(cpu, &initial)) {
      CPU_SET(cpu, &kept);
      ++n;
    }
  }
  // Process id 0 means the calling thread. Threads it creates afterwards inherit the mask, while
  // those already running keep theirs.
  return sched_setaffinity(0, sizeof kept, &kept) == 0;
}

}  // namespace quendrile::dictation::fixtures
