// The engines a dictation session drives besides the local recogniser: the microphone
// capture it starts and stops, the clean-up step, the live cloud stream and the cloud polish.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Quendrile/dictation/values/processing.h"

namespace quendrile::dictation {

// The microphone capture as the session uses it. Start, stop and discard are called on the
// main thread; samples, level and sessionRms from any thread.
class SessionCapture {
 public:
  struct SamplesAfter {
    std::vector<float> samples;
    std::int64_t next = 0;
  };

  virtual ~SessionCapture() = default;
  // Throws on failure; what() is the error's plain description.
  virtual void start() = 0;
  // Every sample since start; empty when not running; throws when it ran but caught nothing.
  virtual std::vector<float> stop() = 0;
  // Stops when running and drops every sample; never fails.
  virtual void discard() = 0;
  // The samples stored from index `after` on, and the index after them.
  virtual SamplesAfter samples(std::int64_t after) const = 0;
  // Peak of the latest buffer.
  virtual float level() const = 0;
  // Root mean square of every sample since start (0 before any).
  virtual float sessionRms() const = 0;
  virtual void setInputDeviceUID(const std::string& uid) = 0;
  virtual void setInputDeviceFallbacks(const std::vector<std::string>& uids) = 0;
};

// The clean-up step between recognition and insertion.
class Cleaner {
 public:
  virtual ~Cleaner() = default;
  // The cleaned text; throws on failure (what() is the plain description).
  virtual std::string clean(const std::string& text, const std::string& language,
                            bool verbatim) = 0;
};

// A live recogniser fed while the user speaks. Every call may come from a background thread.
class SttStreaming {
 public:
  virtual ~SttStreaming() = default;
  // Opens a stream for a language code and vocabulary terms.
  virtual void begin(const std::string& language, const std::vector<std::string>& terms) = 0;
  // Appends 16 kHz mono samples.
  virtual void feed(std::span<const float> samples) = 0;
  // Ends the stream and waits at most `timeoutSeconds` for the final text.
  virtual std::optional<std::string> finish(double timeoutSeconds) = 0;
  // Abandons the stream.
  virtual void cancel() = 0;
  // Which route produced the stream's last result.
  virtual DictationRoute lastRoute() const = 0;
};

// The cloud polish of a cleaned text.
class PolishClient {
 public:
  virtual ~PolishClient() = default;
  // The polished text, or nothing on any failure. Called from a background thread.
  virtual std::optional<std::string> polish(const std::string& text,
                                            const std::string& language) = 0;
};

}  // namespace quendrile::dictation
