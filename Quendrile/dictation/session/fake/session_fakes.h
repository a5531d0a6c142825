// Scriptable stand-ins for the session's engines: capture, recogniser, cleaner, live stream
// and polish client. Each answers what the test set and records what it was asked.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Quendrile/dictation/engines/recognizer.h"
#include "Quendrile/dictation/session/session_engines.h"

namespace quendrile::dictation::fake {

class FakeCapture final : public SessionCapture {
 public:
  // Script.
  void setStartError(std::optional<std::string> message);
  // Adds samples as if the microphone had delivered them (only while running).
  void deliver(const std::vector<float>& samples);
  // Samples the microphone still delivers while it is being stopped, after any earlier look.
  void setDeliverOnStop(std::vector<float> samples);
  void setLevel(float level);

  void start() override;
  std::vector<float> stop() override;  // throws "noInput" when it ran but caught nothing
  void discard() override;
  SamplesAfter samples(std::int64_t after) const override;
  float level() const override;
  float sessionRms() const override;
  void setInputDeviceUID(const std::string& uid) override;
  void setInputDeviceFallbacks(const std::vector<std::string>& uids) override;

  bool running() const;
  int startCalls() const;
  int stopCalls() const;
  int discardCalls() const;
  std::string inputDeviceUID() const;
  std::vector<std::string> inputDeviceFallbacks() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> startError_;
  std::vector<float> samples_;
  std::vector<float> onStop_;
  bool running_ = false;
  float level_ = 0;
  int starts_ = 0, stops_ = 0, discards_ = 0;
  std::string uid_;
  std::vector<std::string> fallbacks_;
};

class FakeRecognizer final : public Recognizer {
 public:
  struct Call {
    std::size_t sampleCount;
    std::string language;
    float rms;
  };
  // Answers `text`, or throws RecognizerFailure(error, reason) when an error is set.
  void setAnswer(std::string text);
  void setError(std::optional<std::string> message, std::string reason = {});
  void setResolvedLanguage(std::optional<std::string> language);
  // Runs at the start of every transcription (may cancel the session, say).
  void setOnTranscribe(std::function<void()> hook);

  std::string transcribe(std::span<const float> samples, const std::string& language,
                         float rms) override;
  std::string transcribe(std::span<const float> samples, const std::string& language, float rms,
                         const CurrencyTest& test) override;
  std::string transcribe(std::span<const float> samples, const std::string& language, float rms,
                         const CurrencyTest& test,
                         const std::vector<std::string>& vocabulary) override;
  std::optional<std::string> resolvedLanguage() const override;
  void cancelCurrent() override;

  std::vector<Call> calls() const;
  int cancelCalls() const;
  // What the currency test answered at the last call.
  std::optional<bool> lastCurrency() const;
  // The vocabularies the calls with one were given, in order.
  std::vector<std::vector<std::string>> vocabularies() const;

 private:
  mutable std::mutex mutex_;
  std::string answer_;
  std::optional<std::string> error_;
  std::string errorReason_;
  std::optional<std::string> resolved_;
  std::function<void()> onTranscribe_;
  std::vector<Call> calls_;
  int cancels_ = 0;
  std::optional<bool> lastCurrency_;
  std::vector<std::vector<std::string>> vocabularies_;
};

class FakeCleaner final : public Cleaner {
 public:
  struct Call {
    std::string text;
    std::string language;
    bool verbatim;
    friend bool operator==(const Call&, const Call&) = default;
  };
  // By default answers the text unchanged.
  void setTransform(std::function<std::string(const std::string&)> transform);
  void setError(std::optional<std::string> message);

  std::string clean(const std::string& text, const std::string& language, bool verbatim) override;
  std::vector<Call> calls() const;

 private:
  mutable std::mutex mutex_;
  std::function<std::string(const std::string&)> transform_;
  std::optional<std::string> error_;
  std::vector<Call> calls_;
};

class FakeStreamer final : public SttStreaming {
 public:
  void setFinalText(std::optional<std::string> text);
  void setLastRoute(DictationRoute route);

  void begin(const std::string& language, const std::vector<std::string>& terms) override;
  void feed(std::span<const float> samples) override;
  std::optional<std::string> finish(double timeoutSeconds) override;
  void cancel() override;
  DictationRoute lastRoute() const override;

  std::vector<std::string> begins() const;                   // languages of the begin calls
  std::vector<std::vector<std::string>> beginTerms() const;  // their terms
  std::vector<float> fed() const;                            // every fed sample, in order
  int feedCalls() const;
  std::vector<double> finishTimeouts() const;
  int cancelCalls() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> final_;
  DictationRoute route_ = DictationRoute::cloud;
  std::vector<std::string> begins_;
  std::vector<std::vector<std::string>> beginTerms_;
  std::vector<float> fed_;
  int feeds_ = 0;
  std::vector<double> finishes_;
  int cancels_ = 0;
};

class FakePolishClient final : public PolishClient {
 public:
  void setAnswer(std::optional<std::string> answer);
  void setOnPolish(std::function<void()> hook);
  std::optional<std::string> polish(const std::string& text, const std::string& language) override;
  std::vector<std::pair<std::string, std::string>> calls() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> answer_;
  std::function<void()> onPolish_;
  std::vector<std::pair<std::string, std::string>> calls_;
};

}  // namespace quendrile::dictation::fake
