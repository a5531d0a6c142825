// Members of the note synchronisation and account requests (consent, pending notes, pull
// cursors, merges, audio uploads, dictation owner, account purge, device id) and the writers
// of their answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json.h"
#include "core/names/names.h"
#include "core/note/sync.h"
#include "core/storage/note_records.h"

namespace quendrile::wire {

struct VaultConsentGet {
  std::string account;
  static const json::Record<VaultConsentGet>& json_record();
};

struct VaultConsentSet {
  std::string account;
  bool enabled = false;
  static const json::Record<VaultConsentSet>& json_record();
};

// note_pending: `limit` 0 lists none, a negative limit lists all.
struct NotePending {
  std::int64_t limit = 0;
  std::optional<std::string> account;
  static const json::Record<NotePending>& json_record();
};

struct NoteMarkSynced {
  std::string id;
  std::int64_t updated_at = 0;
  std::int64_t rev = 0;
  std::optional<std::string> account;
  static const json::Record<NoteMarkSynced>& json_record();
};

struct NoteCursor {
  std::optional<std::string> account;
  static const json::Record<NoteCursor>& json_record();
};

// note_merge. `remote` is any JSON value here; the merge reads it as a note.
struct NoteMerge {
  json::Held remote;
  std::int64_t rev = 0;
  std::optional<std::string> account;
  static const json::Record<NoteMerge>& json_record();
};

struct NoteSetCursor {
  std::int64_t pulled_until = 0;
  std::int64_t now = 0;
  std::optional<std::string> account;
  static const json::Record<NoteSetCursor>& json_record();
};

struct NoteAudioPending {
  std::int64_t limit = 0;
  static const json::Record<NoteAudioPending>& json_record();
};

struct NoteAudioUploaded {
  std::string note_id;
  std::int64_t idx = 0;
  static const json::Record<NoteAudioUploaded>& json_record();
};

// dictation_owner_set: no account clears the owner.
struct DictationOwnerSet {
  std::optional<std::string> account;
  static const json::Record<DictationOwnerSet>& json_record();
};

struct AccountPurge {
  std::string account;
  bool lexicon = false;
  static const json::Record<AccountPurge>& json_record();
};

// device_id_claim: any candidate text, the empty text included.
struct DeviceIdClaim {
  std::string candidate;
  static const json::Record<DeviceIdClaim>& json_record();
};

// How a pulled note was merged: the note layer's decision, named by its table.
using note::sync::MergeDecision;

// One audio entry still to upload: the store's own record.
using storage::PendingChunk;

// What an account purge removed.
struct PurgeCounts {
  std::uint64_t notes = 0;
  std::uint64_t history = 0;
  std::uint64_t lexicon = 0;
  bool owner_cleared = false;
};

// Answers of these requests, as value trees (written with their keys in byte order);
// note_pending answers with answer::ids, note_mark_synced and note_audio_uploaded with
// answer::marked (note_requests.h).
namespace answer {
json::Tree consent(bool enabled);              // {enabled}
json::Tree pulled_until(std::int64_t cursor);  // {pulled_until}
// {applied, decision}: applied only when the pulled copy was stored and marked synced.
json::Tree merged(MergeDecision decision, bool applied);
json::Tree cursor_set();                                                // {ok: true}
json::Tree pending_chunks(const std::vector<PendingChunk>& chunks);     // {chunks}
json::Tree dictation_owner(const std::optional<std::string>& account);  // {account}
json::Tree purged(const PurgeCounts& counts);  // {history, lexicon, notes, owner_cleared}
json::Tree device_id(std::string_view id);     // {device_id}
}  // namespace answer

}  // namespace quendrile::wire
