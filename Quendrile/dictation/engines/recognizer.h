// What the dictation session asks of a local speech recogniser: one capture in, one text
// out, the language it used, and how a stale transcription is dropped.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quendrile::dictation {

// A recogniser's failure, with a word for why when the owner words it for the user: "unfinished"
// for a recognition that ran past its deadline or token bound. Its description is for logs.
class RecognizerFailure : public std::runtime_error {
 public:
  explicit RecognizerFailure(const std::string& description, std::string reason = {})
      : std::runtime_error(description), reason_(std::move(reason)) {}
  // Empty when the failure has no word of its own.
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// A test asked before (and, for long work, during) a transcription.
struct CurrencyTest {
  std::function<bool()> isCurrent;  // true while the result is still wanted
};

class Recognizer {
 public:
  virtual ~Recognizer() = default;

  // 16 kHz mono samples, a language code or "auto", and the capture's root mean square.
  // Throws on failure.
  virtual std::string transcribe(std::span<const float> samples, const std::string& language,
                                 float rms) = 0;

  // Asks `test` once: when the result is no longer wanted answers "" without transcribing,
  // otherwise transcribes.
  virtual std::string transcribe(std::span<const float> samples, const std::string& language,
                                 float rms, const CurrencyTest& test) {
    if (test.isCurrent && !test.isCurrent()) return {};
    return transcribe(samples, language, rms);
  }

  // As above, favouring the terms of `vocabulary` (the owner's dictionary); a recogniser that
  // takes no such hint ignores them.
  virtual std::string transcribe(std::span<const float> samples, const std::string& language,
                                 float rms, const CurrencyTest& test,
                                 const std::vector<std::string>& vocabulary) {
    (void)vocabulary;
    return transcribe(samples, language, rms, test);
  }

  // The language used for the last transcription, when one was resolved.
  virtual std::optional<std::string> resolvedLanguage() const = 0;

  // Abandons a transcription in progress, which then answers ""; by default a running one runs
  // to its end.
  virtual void cancelCurrent() {}
};

}  // namespace quendrile::dictation
