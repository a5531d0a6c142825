// The removal of a meeting recording's rows: its note, the note's audio, transcript, links and
// classification, and every row of its on-device transcription and speaker separation, in one
// transaction.
#include <array>
#include <string_view>

#include "core/storage/sqlite/transaction.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

// Children before their parents, so that the order holds without the foreign keys' cascades.
constexpr std::array<std::string_view, 10> kRecordingRows = {
    "DELETE FROM recording_local_diarization_turns WHERE note_id = ?1",
    "DELETE FROM recording_local_diarization WHERE note_id = ?1",
    "DELETE FROM recording_local_summary_provenance WHERE note_id = ?1",
    "DELETE FROM recording_local_segments WHERE note_id = ?1",
    "DELETE FROM recording_local_windows WHERE note_id = ?1",
    "DELETE FROM recording_local_progress WHERE note_id = ?1",
    "DELETE FROM knowledge_classifications WHERE note_id = ?1",
    "DELETE FROM note_audio WHERE note_id = ?1",
    "DELETE FROM note_transcript WHERE note_id = ?1",
    "DELETE FROM note_links WHERE note_id = ?1",
};

}  // namespace

bool Store::delete_recording_note(std::string_view id, std::int64_t now) {
  sqlite::Transaction transaction(db_);
  const std::optional<std::string> state = db_.query_optional(
      "SELECT sync_state FROM notes WHERE id = ?1",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, id);
  for (std::string_view sql : kRecordingRows) db_.execute(sql, id);
  bool changed = false;
  if (state == "local_only") {
    // Never uploaded: nothing needs to learn of the deletion.
    changed = db_.execute("DELETE FROM notes WHERE id = ?1", id) != 0;
  } else if (state) {
    // The tombstone that uploads the deletion keeps no words of the recording.
    changed = db_.execute(
                  "UPDATE notes SET deleted_at = ?2, updated_at = ?2, sync_state = 'pending' "
                  "WHERE id = ?1 AND deleted_at IS NULL",
                  id, now) != 0;
    db_.execute(
        "UPDATE notes SET title = NULL, text = '', fields = '{}', meta = '{}', tags = '[]', "
        "conflict_remote = NULL, conflict_rev = NULL WHERE id = ?1",
        id);
  }
  transaction.commit();
  return changed;
}

}  // namespace quendrile::storage
