#include "Quendrile/app/local_engine.h"

#include <functional>

#include "Quendrile/dictation/engines/whisper_recognizer.h"

namespace quendrile::app {

std::size_t ModelKey::Hash::operator()(const ModelKey& key) const {
  std::size_t seed = key.kind == Kind::whisper ? 0 : 1;
  if (key.kind == Kind::whisper) {
    seed ^= std::hash<std::string>()(key.path) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

LocalRecognizer WhisperOnlyEngines::create(const ModelKey& key) {
  if (key.kind == ModelKey::Kind::qwen) {
    throw QwenRecognizerFailure(QwenRecognizerFailure::Kind::helperUnavailable);
  }
  auto recognizer = std::make_shared<dictation::WhisperRecognizer>(key.path);
  return LocalRecognizer{ModelKey::Kind::whisper, std::move(recognizer), key.path};
}

void WhisperOnlyEngines::dispose(LocalRecognizer& recognizer) {
  if (auto* whisper = dynamic_cast<dictation::WhisperRecognizer*>(recognizer.recognizer.get())) {
    whisper->release();
  }
}

}  // namespace quendrile::app
