// Records of on-device recording transcription: processed windows with their segments and
// the speaker turns of a whole recording, with strict readers and the fixed compact writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace quendrile::note::local_recording {

// Samples per second of every sample position.
inline constexpr std::uint32_t kSampleRate = 16000;

// One transcribed stretch of speech; times are milliseconds from the recording's start.
struct WindowSegment {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string text;
  std::optional<std::string> speaker;  // absent in windows
  std::optional<std::string> channel;  // carried unchanged, never filled

  friend bool operator==(const WindowSegment&, const WindowSegment&) = default;

  // Keys "id", "startMs", "endMs", "text", "speaker", "channel"; unknown keys refused; the
  // array form needs all six values.
  static const json::Record<WindowSegment>& json_record();
  static WindowSegment deserialize(const json::Held& value);
};

// One processed window of a recording.
struct Window {
  std::uint32_t schema = 1;
  std::string recording_id;
  std::string audio_sha256;
  std::string source_version;
  std::string algorithm_version;
  std::string model_version;
  std::uint32_t sample_rate = kSampleRate;
  std::uint64_t start_sample = 0;
  std::uint64_t next_sample = 0;
  std::uint64_t total_samples = 0;
  bool done = false;
  std::string language;
  std::string boundary;
  std::vector<WindowSegment> segments;
  bool diarization = false;

  friend bool operator==(const Window&, const Window&) = default;

  // All fifteen keys required, null refused, unknown and repeated keys refused; the array
  // form needs all fifteen values. The reader checks shape and types only.
  static const json::Record<Window>& json_record();
  // Reads the request member (parsed with duplicates kept). Throws json::Error.
  static Window deserialize(const json::Held& value);
};

// One stretch of time attributed to one speaker ("spk-1", "spk-2", ...).
struct DiarizationTurn {
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string speaker;

  friend bool operator==(const DiarizationTurn&, const DiarizationTurn&) = default;

  static const json::Record<DiarizationTurn>& json_record();
  static DiarizationTurn deserialize(const json::Held& value);
};

// The speaker turns of one whole recording.
struct DiarizationResult {
  std::uint32_t schema = 1;
  std::string recording_id;
  std::string audio_sha256;
  std::string source_version;
  std::string algorithm_version;
  std::string model_version;
  std::uint64_t total_samples = 0;
  std::vector<DiarizationTurn> turns;

  friend bool operator==(const DiarizationResult&, const DiarizationResult&) = default;

  static const json::Record<DiarizationResult>& json_record();
  static DiarizationResult deserialize(const json::Held& value);
};

// The compact text whose SHA-256 is a stored record's receipt: every key in declaration
// order, no white space, absent texts as null, only quotes, backslashes and controls
// escaped. Its bytes must never change.
std::string serialize(const Window& window);
std::string serialize(const WindowSegment& segment);
std::string serialize(const DiarizationResult& result);
std::string serialize(const DiarizationTurn& turn);

// Lower-case hexadecimal SHA-256 of serialize(record).
std::string receipt(const Window& window);
std::string receipt(const DiarizationResult& result);

// A segment as a value tree with its six keys (speaker and channel null when absent).
json::Tree to_tree(const WindowSegment& segment);

}  // namespace quendrile::note::local_recording
