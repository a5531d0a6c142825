// The speaker state of one recording as the screens show it, read from a stored transcript or
// speaker-status object, and the check of a diarization result before it is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel/value.h"

namespace quendrile::ui::state {

// Why an identification failed: "unavailable", "busy", "waiting", "account_changed",
// "too_long", "protocol", "cancelled", "resource_limit", "timeout", "source_changed" or
// "failed".
class SpeakerFailure : public std::runtime_error {
 public:
  explicit SpeakerFailure(std::string code) : std::runtime_error(code), code_(code) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

struct SpeakerSnapshot {
  // "waiting", "unavailable", "ready", "processing", "complete" or "failed".
  std::string status = "waiting";
  bool identified = false;
  // "spk-1" .. "spk-N" for N identified speakers.
  std::vector<std::string> labels;
  std::int64_t speakerCount = 0;
  std::int64_t unknownCount = 0;
  std::int64_t mixedCount = 0;
  bool summaryStale = false;
  std::optional<std::int64_t> revision;
  std::optional<std::string> problem;

  // What a transcript or speaker-status object says (none: nothing read); throws
  // SpeakerFailure "protocol" when its diarization is malformed.
  static SpeakerSnapshot fromTranscript(const channel::Value* transcript, bool available = true);
  SpeakerSnapshot withStatus(std::string newStatus,
                             std::optional<std::string> newProblem = std::nullopt) const;

  friend bool operator==(const SpeakerSnapshot&, const SpeakerSnapshot&) = default;
};

// Longest recording, in samples at 16,000 Hz, whose speakers are identified (45 minutes).
inline constexpr std::int64_t kMaxDiarizationSamples = 43200000;

// The diarization result unchanged when it passes every rule against the expected digest,
// recording, source version and total samples; SpeakerFailure "protocol" otherwise.
channel::Value::Map checkedDiarizationResult(const channel::Value::Map& result,
                                             std::string_view audioSha256,
                                             std::string_view recordingId,
                                             std::string_view sourceVersion,
                                             std::int64_t totalSamples);

// The problem code of a diarization request's channel error code.
std::string speakerProblemOf(std::string_view channelCode);

}  // namespace quendrile::ui::state
