// The local speech engines of the bridge's engine store: the key (Whisper with a model path,
// or Qwen), the loaded recogniser, and the create and dispose operations of the store.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"
#include "Quendrile/dictation/engines/recognizer.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"

namespace quendrile::dispatch {
class Queue;
}
namespace quendrile::dictation {
class SpeechClassifier;
}

namespace quendrile::app {

struct ModelKey {
  enum class Kind { whisper, qwen };
  Kind kind = Kind::whisper;
  std::string path;  // the model file, for whisper only

  static ModelKey whisper(std::string path) { return {Kind::whisper, std::move(path)}; }
  static ModelKey qwen() { return {Kind::qwen, {}}; }

  friend bool operator==(const ModelKey&, const ModelKey&) = default;

  // Feeds the discriminator, then the path of a whisper key.
  struct Hash {
    std::size_t operator()(const ModelKey& key) const;
  };
};

// A loaded local recogniser: a Whisper model, or the Qwen helper.
struct LocalRecognizer {
  ModelKey::Kind kind = ModelKey::Kind::whisper;
  std::shared_ptr<dictation::Recognizer> recognizer;
  std::string modelPath;  // the Whisper model file; empty for Qwen

  bool isWhisper() const { return kind == ModelKey::Kind::whisper; }
  friend bool operator==(const LocalRecognizer&, const LocalRecognizer&) = default;
};

// Why no Qwen recogniser could be built.
class QwenRecognizerFailure : public std::runtime_error {
 public:
  enum class Kind { modelInvalid, helperUnavailable };
  explicit QwenRecognizerFailure(Kind kind)
      : std::runtime_error(kind == Kind::modelInvalid ? "The Qwen model is not valid"
                                                      : "The Qwen helper is not available"),
        kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The engine store's create and dispose operations; both run on the store's queue.
class LocalEngines {
 public:
  virtual ~LocalEngines() = default;
  // Builds the recogniser of a key; throws on failure.
  virtual LocalRecognizer create(const ModelKey& key) = 0;
  // Frees a recogniser the store no longer holds.
  virtual void dispose(LocalRecognizer& recognizer) = 0;
  // The Qwen helper can run on this machine (so its model may be installed).
  virtual bool qwenCanRun() const { return false; }
  // Why this build cannot run the Qwen helper at all, as the settings' problem word; nothing
  // when the engines do not say.
  virtual std::optional<std::string> qwenUnavailableProblem() const { return std::nullopt; }

  // The languages the Whisper recognisers of these engines detect, shared by all of them.
  const std::shared_ptr<dictation::DetectedLanguages>& detectedLanguages() const {
    return detectedLanguages_;
  }
  // The deadline and decoder-step bound of the Whisper recognisers made from now on.
  void setRecognitionLimits(dictation::RecognitionLimits limits) { limits_ = limits; }

 protected:
  std::shared_ptr<dictation::DetectedLanguages> detectedLanguages_ =
      std::make_shared<dictation::DetectedLanguages>();
  dictation::RecognitionLimits limits_;
};

// The engines of this platform: Whisper models from their files; the Qwen helper cannot run
// here, so a Qwen key always fails with helperUnavailable.
class WhisperOnlyEngines final : public LocalEngines {
 public:
  LocalRecognizer create(const ModelKey& key) override;
  void dispose(LocalRecognizer& recognizer) override;
  bool qwenCanRun() const override { return false; }
};

// What the Qwen engine needs to run: the helper program, the model's catalog (its folder and
// full check), the speech classifier and the queue of the helper's deadlines.
struct QwenHelperSetup {
  std::string executable;  // an absolute path
  dictation::QwenModelCatalog catalog;
  std::shared_ptr<dictation::SpeechClassifier> classifier;  // null: WebRTC voice detection
  dispatch::Queue* deadlines = nullptr;                     // null: the global utility queue
};

// The engines of the application: Whisper models from their files and, when the Qwen helper
// can run, a QwenRecognizer over it; without one a Qwen key fails with helperUnavailable and
// the settings hear "helper_unavailable".
class StandardLocalEngines final : public LocalEngines {
 public:
  explicit StandardLocalEngines(std::optional<QwenHelperSetup> qwen);

  // The helper installed beside this executable (libexec/quendrile/quendrile-qwen-helper) when
  // this build has a model runner for it (QUENDRILE_QWEN_RUNNER is not "none").
  static std::optional<QwenHelperSetup> installedQwenHelper(dictation::QwenModelCatalog catalog);

  LocalRecognizer create(const ModelKey& key) override;
  // Releases a Whisper model; ends the Qwen helper.
  void dispose(LocalRecognizer& recognizer) override;
  bool qwenCanRun() const override { return qwen_.has_value(); }
  std::optional<std::string> qwenUnavailableProblem() const override;

 private:
  std::optional<QwenHelperSetup> qwen_;
};

}  // namespace quendrile::app
