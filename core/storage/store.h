// The local store: one SQLite connection on the user's database file, with one synchronous
// method per store operation. Every failure is thrown as StoreError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"
#include "core/knowledge/knowledge.h"
#include "core/note/note.h"
#include "core/note/recording/summary.h"
#include "core/note/recording/window.h"
#include "core/storage/knowledge_records.h"
#include "core/storage/knowledge_totals.h"
#include "core/storage/lexicon_records.h"
#include "core/storage/note_records.h"
#include "core/storage/records.h"
#include "core/storage/sqlite/connection.h"
#include "core/storage/store_error.h"

namespace quendrile::storage {

class Store {
 public:
  // --- Lifecycle (store_lifecycle.cpp) ---

  // Creates the missing parent folders (mode 0700) and a missing database file (mode 0600), opens
  // the file and brings its schema up to date.
  static Store open(const std::string& path);
  // A private in-memory database, set up and migrated like a file.
  static Store open_in_memory();

  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) noexcept = default;

  // Brings the schema to kSchemaVersion in one immediate transaction; safe to run again.
  void migrate();
  std::int64_t schema_version();
  // The device id, created ("dev-" and 24 lowercase hex digits) when none is stored.
  std::string ensure_device_id();
  // Stores `candidate` only when no device id exists; answers the stored id.
  std::string claim_device_id(std::string_view candidate);

  // --- Settings rows, dictation owner and installed models (settings_rows.cpp) ---

  std::optional<std::string> get_setting(std::string_view key);
  void set_setting(std::string_view key, std::string_view value);
  std::optional<std::string> dictation_owner();
  // Refuses (StoreError::rejected) an account above 256 bytes or blank; stores it untrimmed.
  void set_dictation_owner(std::optional<std::string_view> account);
  std::vector<ModelInfo> list_models();

  // --- Dictation history (history.cpp) ---

  std::int64_t add_history_with_raw(std::string_view text, std::optional<std::string_view> raw,
                                    std::string_view lang, std::string_view mode,
                                    std::int64_t created_at);
  // Newest first (created_at, then id, descending); a negative limit lists every row.
  std::vector<HistoryEntry> list_history(std::int64_t limit);
  std::int64_t clear_history();
  std::int64_t prune_history_older_than(std::int64_t cutoff);
  std::int64_t history_count();

  // --- Personal dictionary (dictionary.cpp) ---

  std::int64_t add_term(std::string_view lang, std::string_view term,
                        std::optional<std::string_view> reading,
                        std::optional<std::string_view> replaces, std::int64_t now);
  bool remove_term(std::int64_t id, std::int64_t now);
  bool has_term(std::string_view lang, std::string_view term);
  std::vector<DictEntry> list_terms(std::string_view lang);
  std::vector<DictEntry> list_all_terms();
  std::vector<std::string> term_spellings_including_removed();
  bool learn_correction(std::string_view lang, std::string_view heard, std::string_view term,
                        std::int64_t now);

  // --- Snippets (snippet_rows.cpp) ---
  // Triggers are stored trimmed; removal leaves a tombstone (empty body) that a later add of the
  // same language and trigger revives with its id, creation time and firing counts.

  // Adds or changes the snippet of (lang, trimmed trigger) and answers its id. A trigger or
  // body that breaks the snippet rules is refused with "Invalid parameter name: snippet
  // trigger rejected: {reason}" (or "snippet body rejected: ..."), the trigger checked first.
  std::int64_t add_snippet(std::string_view lang, std::string_view trigger, std::string_view body,
                           std::int64_t now);
  // True when a live snippet became a tombstone.
  bool remove_snippet(std::int64_t id, std::int64_t now);
  // Whether a live snippet of exactly `lang` has the trimmed trigger.
  bool has_snippet(std::string_view lang, std::string_view trigger);
  // Live snippets of `lang` and of "*", in order of creation.
  std::vector<SnippetEntry> list_snippets(std::string_view lang);
  // Every live snippet by language, then trigger (byte order).
  std::vector<SnippetEntry> list_all_snippets();
  // Counts one firing per id given (a repeated id counts each time) on live snippets; answers
  // the rows changed. Increments made before a failing id stay.
  std::uint64_t record_snippet_fire(const std::vector<std::int64_t>& ids, std::int64_t now);

  // --- Lexicon synchronisation (lexicon_sync.cpp) ---
  // A blank account is refused (StoreError::rejected) by the claim and the consent write.

  // Binds this device's dictionary and snippets to the account when no account holds them.
  // Answers true when another account holds the claim, false when this one does.
  bool lexicon_claim(std::string_view account);
  // The account's lexicon synchronisation switch; false without a row.
  bool lexicon_consent(std::string_view account);
  // Keeps the account's claim.
  void set_lexicon_consent(std::string_view account, bool enabled);
  // Every dictionary term and snippet, removed ones included, by language and key.
  LexiconSnapshot lexicon_export();
  // Merges the account's copy item by item on (lang, term) and (lang, trigger) by update time
  // and tombstone, in one transaction; invalid remote items are only counted.
  LexiconMergeResult lexicon_merge(const LexiconSnapshot& remote);

  // --- Note rows (note_rows.cpp) ---

  // Validates the note (a refusal is a constraint failure with the note's message), then writes
  // its row and child rows in one transaction. `local_only` keeps the note out of
  // synchronisation; `owner` becomes the sync owner of a new row (later saves never change it).
  // A recording account in the meta must be non-blank, at most 256 bytes, equal to `owner` when
  // one is given and to the stored owner and stored recording account; fields, meta and tags
  // must be writable as JSON. Those refusals are StoreError::rejected and write nothing.
  void save_note_with_local_only(const note::Note& note, bool local_only,
                                 std::optional<std::string_view> owner);
  void save_note(const note::Note& note);
  void save_local_note(const note::Note& note);
  // For an account (refused when blank): local only when asked or when its vault consent is off.
  void save_owned_note(const note::Note& note, std::string_view account, bool local_only);
  // Owned by the account and synchronised when its vault consent is on; else local only, unowned.
  void save_account_note(const note::Note& note, std::string_view account);
  // Owned by the account; local only when its vault consent is off.
  void save_dictation_note(const note::Note& note, std::string_view account);
  // The note with that id, soft-deleted or not; none when no row has that id.
  std::optional<StoredNote> get_note(std::string_view id);
  // Soft-deletes a live note (deleted_at and updated_at become `now`); false when nothing changed.
  bool delete_note(std::string_view id, std::int64_t now);
  // Deletes a meeting recording's note with every row that belongs to it (audio, transcript,
  // links, classification, on-device transcription and speakers), in one transaction: a local-only
  // note goes entirely, another leaves a tombstone without content so that the deletion uploads.
  // True when the note was deleted now.
  bool delete_recording_note(std::string_view id, std::int64_t now);
  // Fails with "Query returned no rows" when the note does not exist.
  NoteSyncState note_sync_state(std::string_view id);
  // None both for a missing note and for one without an owner.
  std::optional<std::string> note_sync_owner(std::string_view id);

  // --- Note lists and search (note_lists.cpp) ---

  // Live notes that meet the filter, newest first (created_at, then id, descending), at most
  // `limit`.
  std::vector<NoteSummary> list_notes_filtered(std::uint64_t limit, const NoteFilter& filter);
  // Notes whose text or title contains `q` (trimmed; ASCII letters in any case, `%`, `_` and `\`
  // literally); a blank `q` lists like list_notes_filtered. A `q` over kMaxSearchBytes is
  // refused with "search text over 512 bytes".
  static constexpr std::size_t kMaxSearchBytes = 512;
  std::vector<NoteSummary> search_notes_filtered(std::string_view q, std::uint64_t limit,
                                                 const NoteFilter& filter);

  // --- Vault consent and pull cursors (vault_accounts.cpp) ---

  // Whether the account allows note synchronisation; false when it has no row.
  bool vault_consent(std::string_view account);
  // Refuses a blank account; keeps the account's pull cursor when it already has a row.
  void set_vault_consent(std::string_view account, bool enabled);
  // The device-wide pull cursor.
  std::int64_t sync_cursor();
  // Moves the device-wide cursor forward only (a smaller value keeps it); records `now` as the
  // last run in every case.
  void set_sync_cursor(std::int64_t pulled_until, std::int64_t now);
  // The account's pull cursor whatever its consent; 0 without a row.
  std::int64_t account_sync_cursor(std::string_view account);
  // Moves the account's cursor forward only, and only while its consent is on.
  void set_account_sync_cursor(std::string_view account, std::int64_t pulled_until);

  // --- Note synchronisation state (note_sync.cpp) ---

  // Pending notes (soft-deleted ones included), oldest update first; a negative limit lists all.
  std::vector<std::string> pending_note_ids(std::int64_t limit);
  // Pending notes owned by the account; nothing while its vault consent is off.
  std::vector<std::string> pending_account_notes(std::string_view account, std::int64_t limit);
  // Marks a pending note synced at `rev` (> 0) when it still has the pushed `updated_at`.
  bool mark_note_synced(std::string_view id, std::int64_t updated_at, std::int64_t rev);
  // Puts the note, whatever its state, into conflict with the server's copy at `rev`.
  bool mark_note_conflict(std::string_view id, std::string_view remote, std::int64_t rev);
  // The server's copy of a note in conflict; none when it is not in conflict or has no copy.
  std::optional<ConflictCopy> conflict_copy(std::string_view id);
  // Notes in conflict, most recently updated first.
  std::vector<std::string> conflicted_note_ids();
  // Keep mine: the note becomes pending at `now` based on the copy's revision. Take theirs: the
  // copy (with the local audio) replaces the note and it becomes synced, in one transaction.
  // False when the note is not in conflict with a stored copy.
  bool resolve_note_conflict(std::string_view id, bool keep_mine, std::int64_t now);
  bool mark_note_local_only(std::string_view id);
  // Audio chunks not yet uploaded of live notes that are pending or synced, by note and idx.
  std::vector<PendingChunk> pending_audio(std::int64_t limit);
  bool mark_audio_uploaded(std::string_view note_id, std::int64_t idx);

  // --- Note ownership and account purge (account_purge.cpp) ---
  // An account above 256 bytes or blank is refused (StoreError::rejected) before any statement.

  // Gives an unowned note to the account and moves its device-scope classification and its
  // recording progress along, in one transaction. A missing or already owned note changes
  // nothing; a note whose recording account is another account is refused.
  void bind_remote_note(std::string_view id, std::string_view account);
  // Removes the account's notes (with this device's history rows of its dictation notes), its
  // knowledge catalogues, vault row, lexicon switch and dictation ownership in one transaction;
  // with `lexicon`, also the whole dictionary, every snippet and every lexicon claim.
  PurgeReport purge_account(std::string_view account, bool lexicon);

  // --- Live recording checkpoints (recording_checkpoints.cpp) ---

  // Appends one checkpoint of a live recording to its meeting note (created from `seed` on the
  // first one), once per `sequence` of `session`: a repeated or older sequence, and an empty
  // first checkpoint, succeed without writing. Refusals are the constraint failure "invalid
  // recording checkpoint".
  void append_recording_checkpoint(const note::Note& seed, std::string_view account,
                                   std::string_view session, std::string_view text,
                                   std::uint64_t sequence,
                                   const std::vector<note::Segment>& transcript, std::int64_t now);

  // --- Knowledge (knowledge_*.cpp) ---
  // A scope whose account is blank or above 256 bytes is refused (StoreError::rejected), as is
  // every request these operations do not accept; guarded writes answer a KnowledgeMutation.

  // The note's classification in the scope (revision 0 and nothing set when never classified),
  // with the note's own tags. Refused for an unknown or deleted note or one of another scope.
  knowledge::Classification knowledge_get(const knowledge::Scope& scope, std::string_view note_id);

  // Replaces the note's classification at the expected revision (a conflict answers the
  // current one); given tags need the expected tags and, when they change, are written to the
  // note, whose updated_at becomes at least `now` and which is marked for synchronisation.
  KnowledgeMutation<knowledge::Classification> knowledge_patch(
      const knowledge::Scope& scope, std::string_view note_id,
      const knowledge::ClassificationPatch& patch, std::uint64_t expected_revision,
      std::int64_t now);

  // The scope's live notes that meet the filter, newest event first (then id, descending), at
  // most `limit` (1 to 200) after the cursor, with the total over all pages. The page and the
  // total read one snapshot; the total is counted once per scope and filter and counted again
  // as soon as any row of the database has changed (through this store or any other connection).
  QueryResult knowledge_query(const knowledge::Scope& scope,
                              const knowledge::KnowledgeFilter& filter, std::uint64_t limit,
                              const std::optional<knowledge::KnowledgeCursor>& cursor);
  // Whether the scope holds any live note, classified or not.
  bool knowledge_exists(const knowledge::Scope& scope);

  // Entities by kind, name and id (byte order); archived ones only when asked.
  std::vector<knowledge::Entity> knowledge_entity_list(const knowledge::Scope& scope,
                                                       bool include_archived);
  // Creates (empty id: a new "ent-" id; expected revision 0) or updates the entity at the
  // expected revision; its kind never changes and an id belongs to one scope.
  KnowledgeMutation<knowledge::Entity> knowledge_entity_upsert(const knowledge::Scope& scope,
                                                               const knowledge::Entity& entity,
                                                               std::uint64_t expected_revision);
  KnowledgeMutation<knowledge::Entity> knowledge_entity_archive(const knowledge::Scope& scope,
                                                                std::string_view id,
                                                                std::uint64_t expected_revision);
  // Field definitions by name and id; archived ones only when asked.
  std::vector<knowledge::FieldDefinition> knowledge_field_list(const knowledge::Scope& scope,
                                                               bool include_archived);
  // As the entity upsert ("fld-" ids); only select fields have options, at most 100, and an
  // update keeps every stored option id.
  KnowledgeMutation<knowledge::FieldDefinition> knowledge_field_upsert(
      const knowledge::Scope& scope, const knowledge::FieldDefinition& field,
      std::uint64_t expected_revision);
  KnowledgeMutation<knowledge::FieldDefinition> knowledge_field_archive(
      const knowledge::Scope& scope, std::string_view id, std::uint64_t expected_revision);

  // Live saved views by name and id; a view whose stored filter no longer reads is left out.
  std::vector<knowledge::SavedView> knowledge_view_list(const knowledge::Scope& scope);
  // Creates ("view-" ids) or updates a live view at the expected revision.
  KnowledgeMutation<knowledge::SavedView> knowledge_view_upsert(const knowledge::Scope& scope,
                                                                const knowledge::SavedView& view,
                                                                std::uint64_t expected_revision);
  // Deletes a live view for good (its id stays taken) and clears its selection.
  KnowledgeMutation<knowledge::SavedView> knowledge_view_delete(const knowledge::Scope& scope,
                                                                std::string_view id,
                                                                std::uint64_t expected_revision);
  // The scope's selected view while it is live, else none.
  std::optional<std::string> knowledge_view_selection_get(const knowledge::Scope& scope);
  // Selects a live view of the scope, or clears the selection with none.
  void knowledge_view_selection_set(const knowledge::Scope& scope,
                                    std::optional<std::string_view> view_id);
  // The selection key of a scope: "device", or "account:" and the account id.
  static std::string scope_key(const knowledge::Scope& scope);

  // --- On-device recording transcription (recording_progress.cpp, recording_windows.cpp) ---
  // The note must be a live local-only meeting recording of the scope ("rec-" id) with its one
  // audio file; every refusal is StoreError::rejected. Times are stored as given.

  // The run's progress; generation 0 when transcription was never started.
  note::local_recording::Status recording_local_status(const knowledge::Scope& scope,
                                                       std::string_view note_id);
  // Starts (expected generation 0) or continues a run that is not done: a new generation and
  // the note's content digest as it is now.
  note::local_recording::Status recording_local_resume(const knowledge::Scope& scope,
                                                       std::string_view note_id,
                                                       std::int64_t expected_generation,
                                                       std::int64_t now);
  // Stops the run (a new generation, cancelled); a done recording is answered unchanged.
  note::local_recording::Status recording_local_cancel(const knowledge::Scope& scope,
                                                       std::string_view note_id,
                                                       std::int64_t expected_generation,
                                                       std::int64_t now);
  // Stores one window of the current run at the cursor, with its segments; the same window
  // sent again answers applied false. Refused when the note changed since the run started.
  CheckpointOutcome recording_local_checkpoint(
      const knowledge::Scope& scope, std::string_view note_id,
      std::string_view expected_audio_sha256, std::int64_t expected_generation,
      std::int64_t expected_revision, std::uint64_t expected_cursor,
      const note::local_recording::Window& window, std::int64_t now);

  // The recording's transcript with speakers (when a separation of this revision is stored),
  // summary text, digest and whether the stored summary is stale (recording_transcript.cpp).
  note::local_recording::Transcript recording_local_transcript_get(const knowledge::Scope& scope,
                                                                   std::string_view note_id);
  SpeakerStatus recording_local_speaker_status(const knowledge::Scope& scope,
                                               std::string_view note_id);

  // Stores the speaker turns of a done, uncancelled run at the expected transcript revision
  // (recording_diarization.cpp); the revision moves on by one. The same result sent again
  // answers applied false; any other second result is refused.
  DiarizationOutcome recording_local_diarization_apply(
      const knowledge::Scope& scope, std::string_view note_id,
      std::string_view expected_audio_sha256, std::int64_t expected_generation,
      std::int64_t expected_revision, std::string_view expected_source_version,
      const note::local_recording::DiarizationResult& result, std::int64_t now);

  // Writes a summary into the note's fields (members in byte order) and keeps its provenance
  // apart, when the run is done at the expected generation and revision, the provenance names
  // that revision and the digest of the transcript as it reads now, and the note's current
  // "summary" member equals `expected_summary` (null: the note has none). Every refusal is
  // StoreError::rejected and writes nothing (recording_summary.cpp).
  void recording_local_summary_apply(const knowledge::Scope& scope, std::string_view note_id,
                                     const json::Held& expected_summary,
                                     const note::local_recording::SummaryFields& fields,
                                     const note::local_recording::SummaryProvenance& provenance,
                                     std::int64_t expected_generation,
                                     std::int64_t expected_revision, std::int64_t now);

  // The connection, for operations built on this store and for tests.
  sqlite::Connection& connection() { return db_; }

 private:
  explicit Store(sqlite::Connection db) : db_(std::move(db)) {}
  static Store init(sqlite::Connection db);
  // The query of the note lists and the search: `needle`, lower-cased, is found anywhere in the
  // lower-cased text or title.
  std::vector<NoteSummary> summaries_where(std::optional<std::string_view> needle,
                                           std::uint64_t limit, const NoteFilter& filter);

  sqlite::Connection db_;
  // Totals of knowledge queries, counted once per scope and filter while nothing changes.
  KnowledgeTotals knowledge_totals_;
};

// The device-id steps on a bare connection (used inside the migration's transaction).
std::string ensure_device_id_on(sqlite::Connection& db);
std::string claim_device_id_on(sqlite::Connection& db, std::string_view candidate);

}  // namespace quendrile::storage
