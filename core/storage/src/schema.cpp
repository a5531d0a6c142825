// Every table is STRICT; booleans are INTEGER 0 or 1 with a CHECK; every foreign key cascades on
// delete. Scripts that create with "IF NOT EXISTS" tolerate an existing table; the others fail
// the migration when their table or index already exists.
#include "core/storage/schema.h"

#include <array>

namespace quendrile::storage {

namespace {

// device_identity holds at most one row, because the CHECK allows no id but 1. The insert seeds it
// with a NULL device_id, so the UPDATE in claim_device_id_on has a row to fill. DO NOTHING keeps
// an id that is already stored when the table existed before this script ran.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
) STRICT;
CREATE TABLE IF NOT EXISTS personal_dictionary (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  lang TEXT NOT NULL,
  term TEXT NOT NULL,
  reading TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (lang, term)
) STRICT;
CREATE INDEX IF NOT EXISTS idx_dict_lang ON personal_dictionary (lang);
CREATE TABLE IF NOT EXISTS device_identity (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  device_id TEXT
) STRICT;
INSERT INTO device_identity (id, device_id) VALUES (1, NULL) ON CONFLICT (id) DO NOTHING;
)sql";

// AUTOINCREMENT keeps the id of a deleted history row from being given out again. list_models
// reads its rows from the models table created here.
constexpr std::string_view kVersion3 = R"sql(
CREATE TABLE IF NOT EXISTS history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  text TEXT NOT NULL,
  lang TEXT NOT NULL,
  mode TEXT NOT NULL,
  created_at INTEGER NOT NULL
) STRICT;
CREATE INDEX IF NOT EXISTS idx_history_created ON history (created_at);
CREATE TABLE IF NOT EXISTS models (
  name TEXT PRIMARY KEY,
  version TEXT NOT NULL,
  checksum TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  installed_at INTEGER NOT NULL
) STRICT;
)sql";

// SQLite has no IF NOT EXISTS for ADD COLUMN, so running this twice fails on the duplicate column.
// The migration avoids that by raising user_version in the same transaction as the scripts.
// Existing terms get NULL.
constexpr std::string_view kVersion8 = R"sql(
ALTER TABLE personal_dictionary ADD COLUMN replaces TEXT;
)sql";

constexpr std::string_view kVersion9 = R"sql(
CREATE TABLE IF NOT EXISTS notes (
  id TEXT PRIMARY KEY,
  schema INTEGER NOT NULL,
  origin TEXT NOT NULL,
  title TEXT,
  text TEXT NOT NULL DEFAULT '',
  fields TEXT NOT NULL DEFAULT '{}',
  meta TEXT NOT NULL DEFAULT '{}',
  tags TEXT NOT NULL DEFAULT '[]',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted_at INTEGER,
  sync_state TEXT NOT NULL DEFAULT 'pending'
    CHECK (sync_state IN ('pending', 'synced', 'conflict', 'local_only')),
  server_rev INTEGER
) STRICT;
CREATE INDEX IF NOT EXISTS idx_notes_updated ON notes (updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_notes_origin ON notes (origin, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_notes_pending ON notes (sync_state) WHERE sync_state = 'pending';
CREATE TABLE IF NOT EXISTS note_audio (
  note_id TEXT NOT NULL REFERENCES notes (id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  key TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  t0_ms INTEGER NOT NULL,
  duration_ms INTEGER NOT NULL,
  codec TEXT NOT NULL,
  local_path TEXT,
  uploaded INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (note_id, idx)
) STRICT;
CREATE INDEX IF NOT EXISTS idx_audio_pending ON note_audio (uploaded) WHERE uploaded = 0;
CREATE TABLE IF NOT EXISTS note_transcript (
  note_id TEXT NOT NULL REFERENCES notes (id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  t0_ms INTEGER NOT NULL,
  t1_ms INTEGER NOT NULL,
  speaker TEXT,
  text TEXT NOT NULL,
  conf REAL,
  lang TEXT NOT NULL,
  PRIMARY KEY (note_id, idx)
) STRICT;
CREATE TABLE IF NOT EXISTS note_links (
  note_id TEXT NOT NULL REFERENCES notes (id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  kind TEXT NOT NULL,
  payload TEXT NOT NULL,
  PRIMARY KEY (note_id, idx)
) STRICT;
CREATE INDEX IF NOT EXISTS idx_links_kind ON note_links (kind);
CREATE TABLE IF NOT EXISTS sync_cursor (
  id INTEGER PRIMARY KEY CHECK (id = 0),
  pulled_until INTEGER NOT NULL DEFAULT 0,
  last_run_at INTEGER
) STRICT;
INSERT INTO sync_cursor (id, pulled_until) VALUES (0, 0) ON CONFLICT (id) DO NOTHING;
)sql";

// Both columns are NULL for existing notes. The legacy dictation-id fix-up reads conflict_rev, so
// it can run only after this script.
constexpr std::string_view kVersion10 = R"sql(
ALTER TABLE notes ADD COLUMN conflict_remote TEXT;
ALTER TABLE notes ADD COLUMN conflict_rev INTEGER;
)sql";

// TRIGGER is an SQL keyword, so the column name is quoted here and in the snippet statements.
// UNIQUE (lang, "trigger") is the conflict target of the upsert in add_snippet; without it SQLite
// refuses that statement.
constexpr std::string_view kVersion11 = R"sql(
CREATE TABLE IF NOT EXISTS snippets (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  lang TEXT NOT NULL,
  "trigger" TEXT NOT NULL,
  body TEXT NOT NULL,
  fired_count INTEGER NOT NULL DEFAULT 0,
  last_fired_at INTEGER,
  created_at INTEGER NOT NULL,
  UNIQUE (lang, "trigger")
) STRICT;
CREATE INDEX IF NOT EXISTS idx_snippets_lang ON snippets (lang);
)sql";

// Existing notes get a NULL sync_owner. The index leads with sync_owner, so it serves lookups by
// owner, or by owner and state, but not by state alone.
constexpr std::string_view kVersion12 = R"sql(
ALTER TABLE notes ADD COLUMN sync_owner TEXT;
CREATE TABLE vault_accounts (
  account TEXT PRIMARY KEY,
  enabled INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),
  pulled_until INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE INDEX idx_notes_sync_owner ON notes (sync_owner, sync_state);
)sql";

// SQLite demands a non-NULL default for an added NOT NULL column, hence the 0. The UPDATE after it
// gives old rows a real time: a term created at 1700 first gets updated_at 0, then 1700.
// deleted_at stays NULL, which marks the row as live.
constexpr std::string_view kVersion13 = R"sql(
ALTER TABLE personal_dictionary ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE personal_dictionary ADD COLUMN deleted_at INTEGER;
UPDATE personal_dictionary SET updated_at = created_at;
ALTER TABLE snippets ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE snippets ADD COLUMN deleted_at INTEGER;
UPDATE snippets SET updated_at = created_at;
)sql";

// A single row with id 0, where a NULL account means no owner. The row has to be seeded because
// set_dictation_owner only updates. length() counts characters, not bytes, and the CHECK refuses
// an empty account.
constexpr std::string_view kVersion14 = R"sql(
CREATE TABLE dictation_owner (
  id INTEGER PRIMARY KEY CHECK (id = 0),
  account TEXT CHECK (account IS NULL OR length(account) BETWEEN 1 AND 256)
) STRICT;
INSERT INTO dictation_owner (id, account) VALUES (0, NULL);
)sql";

// Revisions start at 1, which leaves 0 free to mean that nothing is stored.
// knowledge_view_selection is keyed by scope_key rather than account because the device scope has
// a NULL account, and SQLite treats NULLs in such a key as distinct, so it would not hold that
// scope to one row. Setting deleted = 1 on a view fires no cascade, so its selection has to be
// cleared separately. In knowledge_scope_moves a source has one target per account, and a
// target_id is unique across both kinds.
constexpr std::string_view kVersion15 = R"sql(
CREATE TABLE knowledge_classifications (
  note_id TEXT PRIMARY KEY REFERENCES notes (id) ON DELETE CASCADE,
  account TEXT,
  revision INTEGER NOT NULL CHECK (revision > 0),
  event_at_ms INTEGER,
  timezone TEXT,
  utc_offset_minutes INTEGER,
  local_date TEXT,
  payload TEXT NOT NULL
) STRICT;
CREATE INDEX knowledge_class_scope_date
  ON knowledge_classifications (account, event_at_ms DESC, note_id DESC);
CREATE TABLE knowledge_entities (
  id TEXT PRIMARY KEY,
  account TEXT,
  kind TEXT NOT NULL CHECK (kind IN ('person', 'company', 'department')),
  name TEXT NOT NULL,
  revision INTEGER NOT NULL CHECK (revision > 0),
  archived INTEGER NOT NULL DEFAULT 0 CHECK (archived IN (0, 1))
) STRICT;
CREATE INDEX knowledge_entity_scope ON knowledge_entities (account, kind, archived, name);
CREATE TABLE knowledge_fields (
  id TEXT PRIMARY KEY,
  account TEXT,
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('text', 'number', 'date', 'single_select', 'multi_select',
                                     'person', 'company')),
  options TEXT NOT NULL DEFAULT '[]',
  revision INTEGER NOT NULL CHECK (revision > 0),
  archived INTEGER NOT NULL DEFAULT 0 CHECK (archived IN (0, 1))
) STRICT;
CREATE INDEX knowledge_field_scope ON knowledge_fields (account, archived, name);
CREATE TABLE knowledge_views (
  id TEXT PRIMARY KEY,
  account TEXT,
  name TEXT NOT NULL,
  filter TEXT NOT NULL,
  revision INTEGER NOT NULL CHECK (revision > 0),
  deleted INTEGER NOT NULL DEFAULT 0 CHECK (deleted IN (0, 1))
) STRICT;
CREATE INDEX knowledge_view_scope ON knowledge_views (account, deleted, name);
CREATE TABLE knowledge_view_selection (
  scope_key TEXT PRIMARY KEY,
  account TEXT,
  view_id TEXT NOT NULL REFERENCES knowledge_views (id) ON DELETE CASCADE
) STRICT;
CREATE TABLE knowledge_scope_moves (
  kind TEXT NOT NULL CHECK (kind IN ('entity', 'field')),
  source_id TEXT NOT NULL,
  account TEXT NOT NULL,
  target_id TEXT NOT NULL UNIQUE,
  PRIMARY KEY (kind, source_id, account)
) STRICT;
)sql";

// Windows, segments and summary provenance hang off the progress row, not the note, so that row
// must be written first; deleting the note removes it and, through it, the others. A CHECK fails
// only when it is false, so a NULL total_samples passes. A note cannot have two windows with the
// same start_sample or two segments with the same seq.
constexpr std::string_view kVersion16 = R"sql(
CREATE TABLE recording_local_progress (
  note_id TEXT PRIMARY KEY REFERENCES notes (id) ON DELETE CASCADE,
  account TEXT,
  audio_sha256 TEXT NOT NULL,
  generation INTEGER NOT NULL CHECK (generation > 0),
  revision INTEGER NOT NULL CHECK (revision >= 0),
  next_sample INTEGER NOT NULL DEFAULT 0 CHECK (next_sample >= 0),
  total_samples INTEGER CHECK (total_samples >= 0),
  source_version TEXT,
  algorithm_version TEXT,
  model_version TEXT,
  done INTEGER NOT NULL DEFAULT 0 CHECK (done IN (0, 1)),
  cancelled INTEGER NOT NULL DEFAULT 0 CHECK (cancelled IN (0, 1)),
  original_content_sha256 TEXT NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;
CREATE TABLE recording_local_windows (
  note_id TEXT NOT NULL REFERENCES recording_local_progress (note_id) ON DELETE CASCADE,
  start_sample INTEGER NOT NULL,
  next_sample INTEGER NOT NULL,
  receipt_sha256 TEXT NOT NULL,
  PRIMARY KEY (note_id, start_sample)
) STRICT;
CREATE TABLE recording_local_segments (
  note_id TEXT NOT NULL REFERENCES recording_local_progress (note_id) ON DELETE CASCADE,
  segment_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  start_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL,
  text TEXT NOT NULL,
  language TEXT NOT NULL,
  PRIMARY KEY (note_id, segment_id),
  UNIQUE (note_id, seq)
) STRICT;
CREATE TABLE recording_local_summary_provenance (
  note_id TEXT PRIMARY KEY REFERENCES recording_local_progress (note_id) ON DELETE CASCADE,
  payload TEXT NOT NULL,
  updated_at INTEGER NOT NULL
) STRICT;
)sql";

// The turns belong to the diarization row, which belongs to the progress row, so inserts go in
// that order and deletes cascade back down. Each recording has at most one diarization row. A turn
// needs a positive length: 1000 to 1000 is refused, 1000 to 1001 is accepted.
constexpr std::string_view kVersion17 = R"sql(
CREATE TABLE recording_local_diarization (
  note_id TEXT PRIMARY KEY REFERENCES recording_local_progress (note_id) ON DELETE CASCADE,
  receipt_sha256 TEXT NOT NULL,
  audio_sha256 TEXT NOT NULL,
  source_version TEXT NOT NULL,
  algorithm_version TEXT NOT NULL,
  model_version TEXT NOT NULL,
  total_samples INTEGER NOT NULL CHECK (total_samples > 0),
  applied_revision INTEGER NOT NULL CHECK (applied_revision > 0),
  updated_at INTEGER NOT NULL
) STRICT;
CREATE TABLE recording_local_diarization_turns (
  note_id TEXT NOT NULL REFERENCES recording_local_diarization (note_id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  start_ms INTEGER NOT NULL CHECK (start_ms >= 0),
  end_ms INTEGER NOT NULL CHECK (end_ms > start_ms),
  speaker_id TEXT NOT NULL,
  PRIMARY KEY (note_id, seq)
) STRICT;
)sql";

// History rows written before this version have a NULL raw.
constexpr std::string_view kVersion18 = R"sql(
ALTER TABLE history ADD COLUMN raw TEXT;
)sql";

// The partial unique index covers only rows with claimed = 1, so at most one account can hold the
// claim while the number of unclaimed rows is free. If A holds it, setting claimed to 1 for B
// fails until A's is back to 0.
constexpr std::string_view kVersion19 = R"sql(
CREATE TABLE lexicon_accounts (
  account TEXT PRIMARY KEY,
  enabled INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),
  claimed INTEGER NOT NULL DEFAULT 0 CHECK (claimed IN (0, 1))
) STRICT;
CREATE UNIQUE INDEX idx_lexicon_accounts_one_claim ON lexicon_accounts (claimed) WHERE claimed = 1;
)sql";

// The script for version n sits at index n - 1, so the empty entries for versions 2 and 4 to 7
// must stay or later scripts would shift. Too many entries fail to compile, but too few leave
// empty scripts at the end without an error.
constexpr std::array<std::string_view, kSchemaVersion> kScripts = {
    kVersion1,  {},         kVersion3,  {},         {},         {},         {},
    kVersion8,  kVersion9,  kVersion10, kVersion11, kVersion12, kVersion13, kVersion14,
    kVersion15, kVersion16, kVersion17, kVersion18, kVersion19,
};

}  // namespace

// The view points at a string literal and stays valid for the whole run. An empty result means
// either a version without a script or one out of range.
std::string_view migration_script(std::int64_t version) {
  // This comes before the cast because version 0 would turn index -1 into a huge unsigned number.
  if (version < 1 || version > kSchemaVersion) return {};
  // Version 8 reads index 7, which is kVersion8.
  return kScripts[static_cast<std::size_t>(version - 1)];
}

}  // namespace quendrile::storage
