/*
 * Checks windows of transcribed segments and speaker separations against the rules they have to
 * meet, and reports the first broken rule as a text. window_problem and diarization_problem share
 * the identity checks, then test their own totals before their items; some later tests rely on
 * limits checked earlier. Window positions are counted in samples at 16000 per second, while
 * segments and turns are in milliseconds, so 16 samples make one millisecond.
 */
#include "core/note/recording/rules.h"

#include <set>

#include "core/note/recording/sha256.h"
#include "core/settings/setting_key.h"
#include "core/unicode/white_space.h"

namespace quendrile::note::local_recording {
namespace {

constexpr std::uint64_t kPositionLimit = std::uint64_t{1} << 63;

bool is_language(std::string_view language) { return names::find<Language>(language).has_value(); }

// Rounds up without the usual value + by - 1, which could overflow for large values. ceil_div(250,
// 16) is 15 + 1 = 16.
std::uint64_t ceil_div(std::uint64_t value, std::uint64_t by) {
  return value / by + (value % by != 0 ? 1 : 0);
}

// The identity shared by windows and speaker separations.
std::optional<std::string> identity_problem(std::uint32_t schema, std::string_view recording_id,
                                            std::string_view audio_sha256,
                                            std::string_view source_version,
                                            std::string_view algorithm_version,
                                            std::string_view model_version,
                                            std::string_view note_id) {
  if (schema != 1) return "schema is not 1";
  if (recording_id != note_id) return "recordingId is not the request's note";
  if (!is_sha256_hex(audio_sha256)) return "audioSha256 is not 64 lower-case hex digits";
  if (!is_source_version(source_version)) return "sourceVersion is not a printable token";
  if (!is_printable_token(algorithm_version)) return "algorithmVersion is not a printable token";
  if (!is_printable_token(model_version)) return "modelVersion is not a printable token";
  return std::nullopt;
}

// The window's borders are rounded outwards, start down and end up, so a segment at an edge is not
// refused over a fraction of a millisecond: a window from sample 100 to 250 takes segments from 6
// ms to 16 ms. A segment may start exactly where the previous one ended, and may have zero length.
std::optional<std::string> segment_problem(const WindowSegment& segment, const Window& window,
                                           std::uint64_t previous_end_ms) {
  if (!is_segment_id(segment.id)) return "segment id is not 1 to 128 of A-Z a-z 0-9 - _";
  if (segment.start_ms < window.start_sample / 16) return "segment starts before the window";
  if (segment.start_ms < previous_end_ms) return "segment starts before the previous one ends";
  if (segment.end_ms < segment.start_ms) return "segment ends before it starts";
  if (segment.end_ms > ceil_div(window.next_sample, 16)) return "segment ends after the window";
  if (unicode::is_blank(segment.text)) return "segment text is blank";
  if (segment.text.size() > kMaxSegmentTextBytes) return "segment text is over 4096 bytes";
  // Windows arrive without speakers; build_transcript sets them later from the diarization's
  // assignments.
  if (segment.speaker) return "segment carries a speaker";
  if (segment.channel) return "segment carries a channel";
  return std::nullopt;
}

}  // namespace

// Accepts one spelling per speaker: "spk-7" gives 7, while "spk-07", "spk-0" and "spk-" give
// nullopt. At most two digits are read, so n cannot overflow.
std::optional<unsigned> speaker_number(std::string_view speaker) {
  constexpr std::string_view kPrefix = "spk-";
  if (!speaker.starts_with(kPrefix)) return std::nullopt;
  const std::string_view digits = speaker.substr(kPrefix.size());
  if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
  unsigned n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n < 1 || n > kMaxSpeakers) return std::nullopt;
  return n;
}

std::optional<std::string> window_problem(const Window& window, std::string_view note_id) {
  if (auto problem = identity_problem(window.schema, window.recording_id, window.audio_sha256,
                                      window.source_version, window.algorithm_version,
                                      window.model_version, note_id))
    return problem;
  if (window.sample_rate != kSampleRate) return "sampleRate is not 16000";
  if (window.diarization) return "diarization is not false";
  if (window.total_samples == 0) return "totalSamples is 0";
  if (window.total_samples >= kPositionLimit) return "totalSamples is not below 2^63";
  if (window.start_sample >= window.next_sample) return "startSample is not before nextSample";
  if (window.next_sample > window.total_samples) return "nextSample is past totalSamples";
  // done has to hold exactly when the window reaches the end of the audio. The boundary test below
  // builds on it: "end" for the last window, "silence" or "window" for earlier ones.
  if (window.done != (window.next_sample == window.total_samples))
    return "done does not match nextSample == totalSamples";
  if (window.done ? window.boundary != "end"
                  : window.boundary != "silence" && window.boundary != "window")
    return "boundary does not match done";
  if (!is_language(window.language)) return "language is not one of auto ko en ja zh es";
  if (window.segments.size() > kMaxWindowSegments) return "more than 100 segments";
  std::uint64_t previous_end_ms = 0;
  for (const WindowSegment& segment : window.segments) {
    if (auto problem = segment_problem(segment, window, previous_end_ms)) return problem;
    previous_end_ms = segment.end_ms;
  }
  return std::nullopt;
}

std::optional<std::string> diarization_problem(const DiarizationResult& result,
                                               std::string_view note_id) {
  if (auto problem = identity_problem(result.schema, result.recording_id, result.audio_sha256,
                                      result.source_version, result.algorithm_version,
                                      result.model_version, note_id))
    return problem;
  if (result.total_samples < 1 || result.total_samples > kMaxDiarizedSamples)
    return "totalSamples is not 1 to 460800000";
  if (result.turns.size() > kMaxTurns) return "more than 8192 turns";
  // total_samples has been limited above, so the product stays far inside 64 bits. 16001 samples
  // give 16001000 / 16000, rounded up to 1001 ms.
  const std::uint64_t end_limit_ms = ceil_div(result.total_samples * 1000, kSampleRate);
  std::set<unsigned> seen;
  std::uint64_t previous_start_ms = 0;
  for (const DiarizationTurn& turn : result.turns) {
    const auto number = speaker_number(turn.speaker);
    if (!number) return "turn speaker is not spk-1 to spk-32";
    // Starts may not go back, but a turn may begin before the previous one ends, so overlapping
    // turns are accepted.
    if (turn.start_ms < previous_start_ms) return "turn starts before the previous turn";
    if (turn.start_ms >= turn.end_ms) return "turn does not end after it starts";
    if (turn.end_ms > end_limit_ms) return "turn ends after the recording";
    // New speakers have to appear in the order 1, 2, 3, so seen holds the numbers from 1 to its
    // size. spk-1, spk-2, spk-1, spk-3 passes; spk-1, spk-3 fails, because seen.size() + 1 is 2 at
    // that point.
    if (!seen.contains(*number)) {
      if (*number != seen.size() + 1) return "new speaker is not numbered next";
      seen.insert(*number);
    }
    previous_start_ms = turn.start_ms;
  }
  return std::nullopt;
}

}  // namespace quendrile::note::local_recording
