// The local recogniser of the Qwen engine: the speech checks first, then one request to the
// Qwen helper through its pipe transport, with the model folder validated before the first
// request and cancellation that never waits for the helper.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "Quendrile/dictation/engines/qwen/qwen_failure.h"
#include "Quendrile/dictation/engines/qwen/qwen_pipe_transport.h"
#include "Quendrile/dictation/engines/qwen/qwen_speech_checks.h"
#include "Quendrile/dictation/engines/recognizer.h"

namespace quendrile::dictation {

class QwenRecognizer final : public Recognizer {
 public:
  enum class FailureKind { modelInvalid, helperUnavailable };
  class Failure : public QwenFailure<FailureKind> {
   public:
    explicit Failure(FailureKind kind);
  };

  struct Options {
    std::shared_ptr<QwenPipeTransport> transport;
    // The full check of the installed model folder (every file's size and SHA-256).
    std::function<bool()> validateModel;
    std::shared_ptr<SpeechClassifier> classifier;
  };

  explicit QwenRecognizer(Options options);

  std::string transcribe(std::span<const float> samples, const std::string& language,
                         float rms) override;
  std::string transcribe(std::span<const float> samples, const std::string& language, float rms,
                         const CurrencyTest& test) override;
  using Recognizer::transcribe;
  std::optional<std::string> resolvedLanguage() const override;
  void cancelCurrent() override;

  // Ends the helper (the engine store's dispose); a later request starts a new one.
  void shutDown();

  // The language code of a language the helper names in words (any letter case); otherwise
  // the requested language, or none when "auto" was requested.
  static std::optional<std::string> mapLanguage(const std::string& helperName,
                                                const std::string& requested);

 private:
  std::uint64_t generation() const;

  Options options_;
  mutable std::mutex languageLock_;
  std::optional<std::string> detected_;
  std::mutex validationLock_;
  bool validated_ = false;
  mutable std::mutex cancellationLock_;
  std::uint64_t cancellationGeneration_ = 0;
  std::mutex attemptLock_;
};

}  // namespace quendrile::dictation
