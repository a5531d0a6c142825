// Plain records of the store's note operations: a note as read back (with what could not be
// read), list summaries and their filter, synchronisation state and audio waiting for upload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/note/note.h"

namespace quendrile::storage {

// A stored note as `Store::get_note` reads it. Malformed stored JSON members read as empty
// instead of failing the read; the counts say how much was lost, so that a caller can refuse
// to write such a note back.
struct StoredNote {
  note::Note note;
  // Of the members fields, meta and tags: how many held text that could not be read.
  int unreadable_members = 0;
  // Link rows left out because they could not be read as a link.
  int skipped_links = 0;

  bool lossy() const { return unreadable_members != 0 || skipped_links != 0; }
};

// The synchronisation columns of one note row.
struct NoteSyncState {
  std::string sync_state;  // "pending", "synced", "conflict" or "local_only"
  std::optional<std::int64_t> server_rev;

  bool operator==(const NoteSyncState&) const = default;
};

// One row of a note list or search: never the whole note.
struct NoteSummary {
  std::string id;
  std::string origin;  // as stored
  std::optional<std::string> title;
  std::string preview;  // the first 200 characters of the text
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::string sync_state;
  std::optional<std::string> sync_owner;

  bool operator==(const NoteSummary&) const = default;
};

// A position in the newest-first note list: the created_at and id of the last summary held.
struct NoteCursor {
  std::int64_t created_at = 0;
  std::string id;
};

// Narrows a note list or search; every member none lists everything.
struct NoteFilter {
  // None: every origin; a list: only those origin texts (an empty list: no note at all).
  std::optional<std::vector<std::string>> origins;
  // None: every owner and unowned notes; a text: only notes whose sync owner is that account.
  std::optional<std::string> account;
  // Only notes after this position in the list order.
  std::optional<NoteCursor> before;
};

// The server's copy of a note in conflict and the vault revision of that copy.
struct ConflictCopy {
  std::string remote;  // JSON text of the server's note
  std::int64_t rev = 0;

  bool operator==(const ConflictCopy&) const = default;
};

// One audio chunk that waits for upload.
struct PendingChunk {
  std::string note_id;
  std::int64_t idx = 0;
  std::string key;
  std::string sha256;

  bool operator==(const PendingChunk&) const = default;
};

}  // namespace quendrile::storage
