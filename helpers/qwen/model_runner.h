// What the Qwen speech helper asks of a model runner: load a model folder once, then
// transcribe whole captures of 16 kHz mono samples.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json/value.h"

namespace quendrile::qwen {

// The fixed generation settings of every request.
struct GenerationParameters {
  static constexpr int maxTokens = 8'192;
  static constexpr float temperature = 0;
  static constexpr double chunkSeconds = 30;
  static constexpr double minimumChunkSeconds = 1;
  static constexpr float repetitionPenalty = 1.0f;
  static constexpr int repetitionContextTokens = 32;
};

// One transcription as the runner reports it.
struct Generation {
  std::string text;
  std::optional<std::string> language;
  // Each segment a JSON object; only the last one's "end" (seconds) is read.
  std::vector<json::Tree> segments;
  int tokenCount = 0;
};

class ModelRunner {
 public:
  virtual ~ModelRunner() = default;
  // Loads the model of `folder`; throws when it cannot.
  virtual void load(const std::string& folder) = 0;
  // Transcribes with GenerationParameters, the language left to the model; does not fail.
  virtual Generation generate(std::span<const float> samples) = 0;
};

}  // namespace quendrile::qwen
