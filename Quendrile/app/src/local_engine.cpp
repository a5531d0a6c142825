/*
 * Builds and tears down the speech recognizers that a ModelKey asks for. A Whisper key becomes a
 * recognizer on the key's path; a Qwen key becomes one that reaches a helper executable through a
 * pipe transport, or a helperUnavailable failure when there is no helper setup. One engine set
 * serves Whisper alone and the other serves both kinds. Each pairs create with a dispose that
 * winds down the recognizer create returned.
 */
#include "Quendrile/app/local_engine.h"

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "Quendrile/dictation/engines/qwen/qwen_recognizer.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "platform/process/running_program.h"

#ifndef QUENDRILE_QWEN_RUNNER
// A build that leaves the runner undefined gets "none", and installedQwenHelper then reports no
// helper before it looks at the disk.
#define QUENDRILE_QWEN_RUNNER "none"
#endif

namespace quendrile::app {

std::size_t ModelKey::Hash::operator()(const ModelKey& key) const {
  // A Qwen key hashes to 1 whatever its path holds. For Whisper the seed starts at 0, so both
  // shift terms are 0 and the result is the path's hash plus the constant, wrapping on overflow.
  std::size_t seed = key.kind == Kind::whisper ? 0 : 1;
  if (key.kind == Kind::whisper) {
    seed ^= std::hash<std::string>()(key.path) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

namespace {

LocalRecognizer whisperRecognizer(const std::string& path,
                                  std::shared_ptr<dictation::DetectedLanguages> languages,
                                  const dictation::RecognitionLimits& limits) {
  dictation::WhisperRecognizerOptions options;
  options.limits = limits;
  return LocalRecognizer{ModelKey::Kind::whisper,
                         std::make_shared<dictation::WhisperRecognizer>(path, std::move(options),
                                                                        std::move(languages)),
                         path};
}

void releaseWhisper(LocalRecognizer& recognizer) {
  // The cast gives null for an empty pointer or another recognizer type, so dispose can call this
  // on a Qwen recognizer without effect.
  if (auto* whisper = dynamic_cast<dictation::WhisperRecognizer*>(recognizer.recognizer.get())) {
    whisper->release();
  }
}

}  // namespace

LocalRecognizer WhisperOnlyEngines::create(const ModelKey& key) {
  if (key.kind == ModelKey::Kind::qwen) {
    throw QwenRecognizerFailure(QwenRecognizerFailure::Kind::helperUnavailable);
  }
  return whisperRecognizer(key.path, detectedLanguages_, limits_);
}

void WhisperOnlyEngines::dispose(LocalRecognizer& recognizer) { releaseWhisper(recognizer); }

StandardLocalEngines::StandardLocalEngines(std::optional<QwenHelperSetup> qwen)
    : qwen_(std::move(qwen)) {}

std::optional<QwenHelperSetup> StandardLocalEngines::installedQwenHelper(
    dictation::QwenModelCatalog catalog) {
  if (std::string_view(QUENDRILE_QWEN_RUNNER) == "none") return std::nullopt;
  const auto prefix = platform::process::installPrefix();
  if (prefix.empty()) return std::nullopt;
  std::error_code error;
  // weakly_canonical accepts a path whose last parts don't exist, so a missing helper passes here
  // and is caught by the regular-file check below.
  const auto helper = std::filesystem::weakly_canonical(
      prefix / "libexec" / "quendrile" / "quendrile-qwen-helper", error);
  if (error || !std::filesystem::is_regular_file(helper, error) ||
      ::access(helper.c_str(), X_OK) != 0) {
    return std::nullopt;
  }
  return QwenHelperSetup{helper.string(), std::move(catalog), nullptr, nullptr};
}

std::optional<std::string> StandardLocalEngines::qwenUnavailableProblem() const {
  if (qwen_) return std::nullopt;
  return "helper_unavailable";
}

LocalRecognizer StandardLocalEngines::create(const ModelKey& key) {
  if (key.kind == ModelKey::Kind::whisper) {
    return whisperRecognizer(key.path, detectedLanguages_, limits_);
  }
  if (!qwen_) throw QwenRecognizerFailure(QwenRecognizerFailure::Kind::helperUnavailable);
  dictation::QwenPipeTransport::Options transport;
  transport.executable = qwen_->executable;
  transport.modelFolder = qwen_->catalog.modelDirectory().string();
  transport.deadlines = qwen_->deadlines;
  dictation::QwenRecognizer::Options options;
  options.transport = dictation::QwenPipeTransport::make(std::move(transport));
  // The callback owns a copy of the catalog, so validation doesn't depend on this engine set still
  // being alive.
  options.validateModel = [catalog = qwen_->catalog] {
    return catalog.validate(catalog.modelDirectory());
  };
  // A classifier from the setup wins; a null one, as a setup may carry, falls back to WebRTC.
  options.classifier =
      qwen_->classifier ? qwen_->classifier : std::make_shared<dictation::WebRtcSpeechClassifier>();
  return LocalRecognizer{
      ModelKey::Kind::qwen, std::make_shared<dictation::QwenRecognizer>(std::move(options)), {}};
}

void StandardLocalEngines::dispose(LocalRecognizer& recognizer) {
  releaseWhisper(recognizer);
  if (auto* qwen = dynamic_cast<dictation::QwenRecognizer*>(recognizer.recognizer.get())) {
    qwen->shutDown();
  }
}

}  // namespace quendrile::app
