// Members of the note requests (save, read, list, search, delete, take out of
// synchronisation, settle conflicts, recording checkpoints) and the writers of their answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/note/note.h"
#include "core/note/segment.h"

namespace quendrile::wire {

// note_save. `note` is any JSON value here; the bridge reads it as a note.
struct NoteSave {
  json::Held note;
  bool local_only = false;
  std::optional<std::string> account;
  bool owned = false;
  static const json::Record<NoteSave>& json_record();
};

// note_get, note_mark_local_only and note_conflict_copy name one note.
struct NoteGet {
  std::string id;
  static const json::Record<NoteGet>& json_record();
};
struct NoteMarkLocalOnly {
  std::string id;
  static const json::Record<NoteMarkLocalOnly>& json_record();
};
struct NoteConflictCopy {
  std::string id;
  static const json::Record<NoteConflictCopy>& json_record();
};

// The paging position of a note list: the last summary of the previous page.
struct NoteCursorArg {
  std::int64_t created_at = 0;
  std::string id;
  friend bool operator==(const NoteCursorArg&, const NoteCursorArg&) = default;
  static const json::Record<NoteCursorArg>& json_record();
};

// note_list. `now` is Unix milliseconds.
struct NoteList {
  std::int64_t limit = 0;
  std::int64_t now = 0;
  std::uint32_t fade_days = 0;
  std::optional<NoteCursorArg> before;
  std::optional<std::vector<std::string>> origins;
  std::optional<std::string> account;
  static const json::Record<NoteList>& json_record();
};

// note_search. `now` is Unix milliseconds.
struct NoteSearch {
  std::string q;
  std::int64_t limit = 0;
  std::int64_t now = 0;
  std::uint32_t fade_days = 0;
  std::optional<std::vector<std::string>> origins;
  std::optional<std::string> account;
  static const json::Record<NoteSearch>& json_record();
};

// note_delete. `now` is Unix seconds.
struct NoteDelete {
  std::string id;
  std::int64_t now = 0;
  static const json::Record<NoteDelete>& json_record();
};

// recording_delete: a meeting recording's note with every row that belongs to it. `now` is
// Unix seconds.
struct RecordingDelete {
  std::string id;
  std::int64_t now = 0;
  static const json::Record<RecordingDelete>& json_record();
};

// note_resolve_conflict. `now` is Unix seconds.
struct NoteResolveConflict {
  std::string id;
  bool keep_mine = false;
  std::int64_t now = 0;
  static const json::Record<NoteResolveConflict>& json_record();
};

// recording_checkpoint. `seed` is any JSON value here; the bridge reads it as a note.
struct RecordingCheckpoint {
  json::Held seed;
  std::string account;
  std::string session;
  std::uint64_t sequence = 0;
  std::string text;
  std::vector<note::Segment> transcript;
  std::int64_t now = 0;
  static const json::Record<RecordingCheckpoint>& json_record();
};

// One row of a note list or search answer; origin and sync state are the stored texts, so that
// a row written by a newer build still lists.
struct NoteSummary {
  std::string id;
  std::string origin;
  std::optional<std::string> title;
  std::string preview;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::string sync_state;
  std::optional<std::string> sync_owner;
  bool dimmed = false;
};

// Answers of the note requests, as value trees (written with their keys in byte order).
namespace answer {
json::Tree note_saved(std::string_view id);                                             // {id}
json::Tree note_found(const note::Note* note, std::optional<std::int64_t> server_rev);  // {note}
json::Tree notes(const std::vector<NoteSummary>& summaries);                            // {notes}
json::Tree note_deleted(bool deleted);                                                  // {deleted}
json::Tree marked(bool marked);  // {marked}, also of note_mark_synced and note_audio_uploaded
json::Tree ids(const std::vector<std::string>& ids);  // {ids}, also of note_pending
// {note, rev}: the kept server copy as stored, or both null.
json::Tree conflict_copy(const json::Tree* copy, std::optional<std::int64_t> rev);
json::Tree conflict_resolved(bool resolved);  // {resolved}
json::Tree checkpoint_applied();              // {applied: true}
}  // namespace answer

}  // namespace quendrile::wire
