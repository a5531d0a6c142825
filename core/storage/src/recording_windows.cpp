// Window checkpoints of on-device transcription: each transcribed window of a run is stored
// once, with its receipt and segments, moving the run's cursor; an identical replay answers
// that nothing was applied.
#include <limits>

#include "core/note/recording/rules.h"
#include "core/note/recording/sha256.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/src/note_columns.h"
#include "core/storage/src/recording_progress.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace rec = note::local_recording;

// Arguments are checked first without the database, then the stored state inside a transaction.
// The cursor then picks the case: behind the run's next sample is a replay, beyond it is refused,
// and equal to it stores the window.
CheckpointOutcome Store::recording_local_checkpoint(
    const knowledge::Scope& scope, std::string_view note_id, std::string_view expected_audio_sha256,
    std::int64_t expected_generation, std::int64_t expected_revision, std::uint64_t expected_cursor,
    const rec::Window& window, std::int64_t now) {
  // Revision 0 is accepted for a run's first window. The upper limit leaves room for the revision
  // + 1 in the update below.
  if (expected_generation < 1 || expected_revision < 0 ||
      expected_revision > std::numeric_limits<std::int64_t>::max() - 1 || now < 0) {
    throw StoreError::rejected();
  }
  if (rec::window_problem(window, note_id)) throw StoreError::rejected();
  if (!rec::is_sha256_hex(expected_audio_sha256) || window.start_sample != expected_cursor) {
    throw StoreError::rejected();
  }

  sqlite::Transaction transaction(db_);
  const recording_progress::Receipt receipt =
      recording_progress::receipt(db_, knowledge_rows::scope_account(scope), note_id);
  // The stored audio, the sender's expectation and the window must all name the same digest.
  if (receipt.audio_sha256 != expected_audio_sha256 ||
      window.audio_sha256 != expected_audio_sha256) {
    throw StoreError::rejected();
  }
  const rec::Status current = recording_progress::status(db_, note_id, receipt);
  // Generation and cancellation bind replays too. The revision is compared only for a new window,
  // because a replay still carries the revision from before it was first applied.
  if (current.generation != expected_generation || current.cancelled) {
    throw StoreError::rejected();
  }
  recording_progress::require_unchanged_content(db_, note_id);
  const std::string window_receipt = rec::receipt(window);
  const std::int64_t cursor = note_columns::to_column(expected_cursor);

  // With the run at sample 960000, a window sent again from 0 ends here. Its receipt must equal
  // the one stored for that start, and the answer carries the run's present status. Nothing was
  // written, so there is nothing to commit.
  if (expected_cursor < current.next_sample) {
    const auto stored = db_.query_optional(
        "SELECT receipt_sha256 FROM recording_local_windows WHERE note_id = ?1 AND "
        "start_sample = ?2",
        [](const sqlite::Statement& row) { return row.get<std::string>(0); }, note_id, cursor);
    if (!stored || *stored != window_receipt) throw StoreError::rejected();
    return CheckpointOutcome{.applied = false, .status = current};
  }
  // A window beyond the next sample would leave a gap in the transcript, and a finished run takes
  // no more windows.
  if (expected_cursor > current.next_sample || current.done ||
      current.revision != expected_revision) {
    throw StoreError::rejected();
  }
  // A value not yet stored accepts whatever the window brings. The first window thus fixes the
  // versions and the total, and later ones must repeat them.
  const auto differs = [](const std::optional<std::string>& stored, const std::string& given) {
    return stored && *stored != given;
  };
  if (differs(current.source_version, window.source_version) ||
      differs(current.algorithm_version, window.algorithm_version) ||
      differs(current.model_version, window.model_version) ||
      (current.total_samples && *current.total_samples != window.total_samples)) {
    throw StoreError::rejected();
  }

  db_.execute(
      "INSERT INTO recording_local_windows (note_id, start_sample, next_sample, receipt_sha256) "
      "VALUES (?1, ?2, ?3, ?4)",
      note_id, cursor, note_columns::to_column(window.next_sample), window_receipt);
  // Numbering continues across windows: after a highest seq of 41 comes 42. Without rows MAX is
  // NULL, and COALESCE turns that into 0.
  const auto next_seq = db_.query_value<std::int64_t>(
      "SELECT COALESCE(MAX(seq) + 1, 0) FROM recording_local_segments WHERE note_id = ?1", note_id);
  std::int64_t seq = next_seq;
  for (const rec::WindowSegment& segment : window.segments) {
    db_.execute(
        "INSERT INTO recording_local_segments (note_id, segment_id, seq, start_ms, end_ms, text, "
        "language) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        note_id, segment.id, seq, note_columns::to_column(segment.start_ms),
        note_columns::to_column(segment.end_ms), segment.text, window.language);
    // The test precedes the increment because overflow of a signed integer is undefined.
    if (seq == std::numeric_limits<std::int64_t>::max()) throw StoreError::rejected();
    ++seq;
  }
  // The revision rises even for a window without segments. Cursor, receipt and segments change in
  // one transaction, so the cursor cannot pass a window that was not stored.
  db_.execute(
      "UPDATE recording_local_progress SET revision = revision + 1, next_sample = ?2, "
      "total_samples = ?3, source_version = ?4, algorithm_version = ?5, model_version = ?6, "
      "done = ?7, updated_at = ?8 WHERE note_id = ?1",
      note_id, note_columns::to_column(window.next_sample),
      note_columns::to_column(window.total_samples), window.source_version,
      window.algorithm_version, window.model_version, window.done, now);
  // Read back before the commit on the same connection, so the status already shows the new
  // revision and cursor.
  CheckpointOutcome outcome{.applied = true,
                            .status = recording_progress::status(db_, note_id, receipt)};
  transaction.commit();
  return outcome;
}

}  // namespace quendrile::storage
