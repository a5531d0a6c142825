// Members of the on-device recording requests (progress, runs, windows, transcript, speakers
// and summary of one recording note within a scope) and the writers of their answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json.h"
#include "core/knowledge/scope.h"
#include "core/note/recording/summary.h"
#include "core/note/recording/window.h"
#include "core/storage/knowledge_records.h"

namespace quendrile::wire {

// Every `now` of these requests is Unix milliseconds; the guards' ranges and the carried
// records' contents are the recording store's to check.

struct RecordingLocalStatus {
  knowledge::Scope scope;
  std::string note_id;
  static const json::Record<RecordingLocalStatus>& json_record();
};

struct RecordingLocalResume {
  knowledge::Scope scope;
  std::string note_id;
  std::int64_t expected_generation = 0;
  std::int64_t now = 0;
  static const json::Record<RecordingLocalResume>& json_record();
};

struct RecordingLocalCancel {
  knowledge::Scope scope;
  std::string note_id;
  std::int64_t expected_generation = 0;
  std::int64_t now = 0;
  static const json::Record<RecordingLocalCancel>& json_record();
};

struct RecordingLocalCheckpoint {
  knowledge::Scope scope;
  std::string note_id;
  std::int64_t expected_generation = 0;
  std::int64_t expected_revision = 0;
  std::uint64_t expected_cursor = 0;  // sample index where the window starts
  std::string expected_audio_sha256;
  std::int64_t now = 0;
  note::local_recording::Window window;
  static const json::Record<RecordingLocalCheckpoint>& json_record();
};

struct RecordingLocalTranscriptGet {
  knowledge::Scope scope;
  std::string note_id;
  static const json::Record<RecordingLocalTranscriptGet>& json_record();
};

struct RecordingLocalSpeakerStatus {
  knowledge::Scope scope;
  std::string note_id;
  static const json::Record<RecordingLocalSpeakerStatus>& json_record();
};

struct RecordingLocalDiarizationApply {
  knowledge::Scope scope;
  std::string note_id;
  std::int64_t expected_generation = 0;
  std::int64_t expected_revision = 0;
  std::string expected_audio_sha256;
  std::string expected_source_version;
  std::int64_t now = 0;
  note::local_recording::DiarizationResult result;
  static const json::Record<RecordingLocalDiarizationApply>& json_record();
};

struct RecordingLocalSummaryApply {
  knowledge::Scope scope;
  std::string note_id;
  std::int64_t expected_generation = 0;
  std::int64_t expected_revision = 0;
  // The note's "summary" field as the sender last read it: required, null for none.
  json::Held expected_summary;
  note::local_recording::SummaryFields fields;
  note::local_recording::SummaryProvenance provenance;
  std::int64_t now = 0;
  static const json::Record<RecordingLocalSummaryApply>& json_record();
};

// Answers, as value trees (written with their keys in byte order).
namespace answer {
json::Tree status(const note::local_recording::Status& status);  // {status}
// {applied, status}: false when this very window had been applied before.
json::Tree window_applied(bool applied, const note::local_recording::Status& status);
json::Tree transcript(const note::local_recording::Transcript& transcript);  // {transcript}
// {speaker_status: {diarization, done, revision, summary_stale}}; the diarization holds
// assignments, speaker_count and turn_count, or is null when no separation is applied.
json::Tree speaker_status(const storage::SpeakerStatus& status);
// {applied, transcript}: false when this very separation had been applied before.
json::Tree diarization_applied(bool applied, const note::local_recording::Transcript& transcript);
json::Tree summary_applied();  // {applied: true}
}  // namespace answer

}  // namespace quendrile::wire
