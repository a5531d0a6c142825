/*
 * Takes samples through two speech checks, a one-time model validation and the transport, and
 * returns the text. Attempts run one at a time under attemptLock_. cancelCurrent raises a
 * generation counter, and each attempt compares it with the value it read at entry, so work begun
 * before a cancel is dropped at the next check.
 */
#include "Quendrile/dictation/engines/qwen/qwen_recognizer.h"

#include "core/unicode/lower_case.h"

namespace quendrile::dictation {

namespace {

constexpr std::pair<std::string_view, std::string_view> languageCodes[] = {
    {"korean", "ko"}, {"english", "en"}, {"japanese", "ja"}, {"chinese", "zh"}, {"spanish", "es"}};

}  // namespace

QwenRecognizer::Failure::Failure(FailureKind kind)
    : QwenFailure(kind, kind == FailureKind::modelInvalid ? "The Qwen model is not valid"
                                                          : "The Qwen helper is not available") {}

QwenRecognizer::QwenRecognizer(Options options) : options_(std::move(options)) {}

// The helper's name wins if it is in the table, whatever its case: "Korean" gives "ko". An
// unlisted name falls back to the requested code, or to no value when "auto" was requested.
std::optional<std::string> QwenRecognizer::mapLanguage(const std::string& helperName,
                                                       const std::string& requested) {
  const std::string lowered = unicode::lower_case(helperName);
  for (const auto& [name, code] : languageCodes) {
    if (lowered == name) return std::string(code);
  }
  if (requested == "auto") return std::nullopt;
  return requested;
}

std::uint64_t QwenRecognizer::generation() const {
  std::lock_guard guard(cancellationLock_);
  return cancellationGeneration_;
}

std::string QwenRecognizer::transcribe(std::span<const float> samples, const std::string& language,
                                       float rms) {
  return transcribe(samples, language, rms, CurrencyTest{});
}

std::string QwenRecognizer::transcribe(std::span<const float> samples, const std::string& language,
                                       float rms, const CurrencyTest& test) {
  // Read before waiting for attemptLock_, so a cancel also drops attempts still queued behind
  // another.
  const std::uint64_t started = generation();
  std::lock_guard attempt(attemptLock_);
  const auto stillWanted = [&] {
    return (!test.isCurrent || test.isCurrent()) && generation() == started;
  };
  const auto checkWanted = [&] {
    if (!stillWanted()) throw QwenPipeTransport::Failure(QwenPipeTransport::FailureKind::cancelled);
  };
  checkWanted();
  // Audio without speech gives an empty text, not an error, and the helper is not contacted. The
  // plain level test runs before the classifier.
  if (!QwenSpeechGate::accepts(samples, rms)) return {};
  if (!QwenVoiceActivity::accepts(samples, *options_.classifier)) return {};
  checkWanted();
  {
    std::lock_guard guard(validationLock_);
    // Only success is remembered; after a failure the next attempt validates again.
    if (!validated_) {
      if (!options_.validateModel || !options_.validateModel()) {
        throw Failure(FailureKind::modelInvalid);
      }
      validated_ = true;
    }
  }
  checkWanted();
  // The permit runs under the transport's lock and takes the cancellation lock inside it.
  const QwenPipeTransport::Answer answer =
      options_.transport->transcribe(samples, [&] { return generation() == started; });
  // Keeps the language of a cancelled attempt from replacing the stored one.
  if (generation() != started) {
    throw QwenPipeTransport::Failure(QwenPipeTransport::FailureKind::cancelled);
  }
  {
    std::lock_guard guard(languageLock_);
    detected_ = mapLanguage(answer.language, language);
  }
  return answer.text;
}

std::optional<std::string> QwenRecognizer::resolvedLanguage() const {
  std::lock_guard guard(languageLock_);
  return detected_;
}

void QwenRecognizer::cancelCurrent() {
  {
    std::lock_guard guard(cancellationLock_);
    // Raised before the transport is told. A request whose permit runs later is refused, and one
    // that passed earlier already has a number for cancelRequests to cover. The lock is released
    // first because the permit takes the two locks in the opposite order.
    ++cancellationGeneration_;
  }
  options_.transport->cancelRequests();
}

void QwenRecognizer::shutDown() { options_.transport->shutDown(); }

}  // namespace quendrile::dictation
