// A model runner for tests that follows scripted-runner.json in the model folder: what to
// answer per request, delays, printing while loading, crashing, ignoring SIGTERM.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json/record.h"
#include "helpers/qwen/model_runner.h"

namespace quendrile::qwen {

// The name of the script file inside the model folder.
inline constexpr const char* scriptFileName = "scripted-runner.json";

// The text a scripted answer without "text" gives: "checksum <16 hex digits>" of the samples
// (FNV-1a, 64 bits, over the samples' bits in eight interleaved lanes), so a test can tell the
// helper received exactly what it sent.
std::string sampleChecksumText(std::span<const float> samples);

// One answer of the script (by request, in order; the last one repeats).
struct ScriptedAnswer {
  std::optional<std::string> text;  // absent: sampleChecksumText
  std::size_t repeat = 1;           // the text repeated this many times
  std::string language;
  std::optional<double> segmentEnd;  // absent: the audio's end
  int tokens = 1;
  int delayMs = 0;     // before answering
  bool crash = false;  // the process dies (SIGKILL) instead of answering

  static const json::Record<ScriptedAnswer>& json_record();
};

// One step of the raw mode, in which the program writes the script's bytes itself.
struct RawStep {
  enum class Kind { write, readRequest, close, sleep };
  Kind kind = Kind::write;
  std::optional<std::uint32_t> length;  // the header's length; absent: the payload's size
  std::string payload;                  // "{id}" stands for the last request's id
  int sleepMs = 0;

  static const json::Record<RawStep>& json_record();
};

struct RunnerScript {
  int loadDelayMs = 0;
  std::string printWhileLoading;  // written to standard output and error while loading
  bool failLoad = false;
  bool ignoreTerm = false;  // SIGTERM ignored from the load on
  std::vector<ScriptedAnswer> answers;
  std::optional<std::vector<RawStep>> raw;

  // Reads <folder>/scripted-runner.json; throws when it is missing or not a script.
  static RunnerScript read(const std::string& folder);
  static const json::Record<RunnerScript>& json_record();
};

class ScriptedRunner final : public ModelRunner {
 public:
  void load(const std::string& folder) override;
  Generation generate(std::span<const float> samples) override;
  const RunnerScript& script() const { return script_; }

 private:
  RunnerScript script_;
  std::size_t served_ = 0;
};

// Runs the raw steps on `input` and `output`; answers the exit status, 0.
int runRawScript(const std::vector<RawStep>& steps, int input, int output);

}  // namespace quendrile::qwen
