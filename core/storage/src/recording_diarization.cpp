// Diarization store: the speaker turns of a completely transcribed recording, stored once per
// transcription; an identical repeat answers that nothing was applied.
#include <limits>

#include "core/note/recording/rules.h"
#include "core/note/recording/sha256.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/src/note_columns.h"
#include "core/storage/src/recording_progress.h"
#include "core/storage/src/recording_transcript.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace rec = note::local_recording;

namespace {

// An inclusive limit on the stored segments of a recording: 20,000 are accepted and 20,001
// refused.
constexpr std::int64_t kMaxDiarizedSegments = 20'000;

}  // namespace

// Applies a result in one transaction, after matching it against the finished run it was computed
// from. The caller's expected values act as a guard: if the run has moved on since they were read,
// the call is rejected and nothing is written.
DiarizationOutcome Store::recording_local_diarization_apply(
    const knowledge::Scope& scope, std::string_view note_id, std::string_view expected_audio_sha256,
    std::int64_t expected_generation, std::int64_t expected_revision,
    std::string_view expected_source_version, const rec::DiarizationResult& result,
    std::int64_t now) {
  // The upper limit on the revision leaves room for the expected_revision + 1 used below, which
  // would otherwise overflow.
  if (!rec::is_sha256_hex(expected_audio_sha256) || expected_generation <= 0 ||
      expected_revision < 1 || expected_revision > std::numeric_limits<std::int64_t>::max() - 1 ||
      now < 0 || !rec::is_source_version(expected_source_version)) {
    throw StoreError::rejected();
  }
  if (rec::diarization_problem(result, note_id)) throw StoreError::rejected();

  sqlite::Transaction transaction(db_);
  const recording_progress::Receipt receipt =
      recording_progress::receipt(db_, knowledge_rows::scope_account(scope), note_id);
  const rec::Status current = recording_progress::status(db_, note_id, receipt);
  // The caller's expectations and the result are each compared with the stored run, so a result
  // made from other audio or another source version cannot be attached to it.
  if (current.generation != expected_generation || !current.done || current.cancelled ||
      current.audio_sha256 != expected_audio_sha256 ||
      result.audio_sha256 != expected_audio_sha256 ||
      current.source_version != expected_source_version ||
      result.source_version != expected_source_version ||
      current.total_samples != result.total_samples) {
    throw StoreError::rejected();
  }
  // Refuses when the note's text or transcript differs from what the last start or resume recorded
  // as its digest.
  recording_progress::require_unchanged_content(db_, note_id);
  const std::string result_receipt = rec::receipt(result);

  struct Applied {
    std::string receipt;
    std::int64_t revision;
  };
  const auto stored = db_.query_optional(
      "SELECT receipt_sha256, applied_revision FROM recording_local_diarization "
      "WHERE note_id = ?1",
      [](const sqlite::Statement& row) {
        return Applied{row.get<std::string>(0), row.get<std::int64_t>(1)};
      },
      note_id);
  if (stored) {
    // Recognises a retry whose first attempt was committed. With an expected revision of 7, that
    // attempt stored 8 and moved the progress to 8, so the same call with the same receipt gets
    // the current transcript back. A different result, or progress that has since passed 8, is
    // rejected.
    if (stored->receipt == result_receipt && stored->revision == expected_revision + 1 &&
        current.revision == stored->revision) {
      return {.applied = false,
              .transcript = recording_transcript::local_transcript(db_, note_id, current)};
    }
    throw StoreError::rejected();
  }
  if (current.revision != expected_revision ||
      db_.query_value<std::int64_t>(
          "SELECT COUNT(*) FROM recording_local_segments WHERE note_id = ?1", note_id) >
          kMaxDiarizedSegments) {
    throw StoreError::rejected();
  }

  // The stored applied_revision equals the progress revision after the update below, because the
  // check above made sure that the current revision is the expected one.
  db_.execute(
      "INSERT INTO recording_local_diarization (note_id, receipt_sha256, audio_sha256, "
      "source_version, algorithm_version, model_version, total_samples, applied_revision, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      note_id, result_receipt, result.audio_sha256, result.source_version, result.algorithm_version,
      result.model_version, note_columns::to_column(result.total_samples), expected_revision + 1,
      now);
  std::int64_t seq = 0;
  for (const rec::DiarizationTurn& turn : result.turns) {
    db_.execute(
        "INSERT INTO recording_local_diarization_turns (note_id, seq, start_ms, end_ms, "
        "speaker_id) VALUES (?1, ?2, ?3, ?4, ?5)",
        note_id, seq++, note_columns::to_column(turn.start_ms),
        note_columns::to_column(turn.end_ms), turn.speaker);
  }
  db_.execute(
      "UPDATE recording_local_progress SET revision = revision + 1, updated_at = ?2 "
      "WHERE note_id = ?1",
      note_id, now);
  // Read again after the update so that the transcript is built for the new revision, and before
  // the commit so that a failure here undoes the inserts as well.
  const rec::Status after = recording_progress::status(db_, note_id, receipt);
  DiarizationOutcome outcome{
      .applied = true, .transcript = recording_transcript::local_transcript(db_, note_id, after)};
  transaction.commit();
  return outcome;
}

}  // namespace quendrile::storage
