// Note rows: a note record written as its notes row with audio, transcript and link rows, read
// back leniently, soft-deleted, and the small reads of its synchronisation columns.
#include <limits>

#include "core/knowledge/account.h"
#include "core/note/link_rows.h"
#include "core/note/validate.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/note_columns.h"
#include "core/storage/src/note_write.h"
#include "core/storage/store.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage {

namespace {

// The recording account a note carries must be usable, agree with the owner the save names, and
// agree with what the stored row already says: a recording account, once stored, stays, so a
// save can never move a recording out of its account's scope. Each refusal says which rule the
// save broke.
void check_owners(sqlite::Connection& db, const note::Note& note,
                  std::optional<std::string_view> owner) {
  // A note without a recording account skips the two checks below but still meets the checks
  // against the stored row, where dropping an account already stored is refused.
  const std::optional<std::string_view> recording = note_columns::recording_account(note.meta);
  if (recording) {
    if (!knowledge::is_usable_account(*recording)) {
      throw StoreError::refused("note " + note.id + ": recording_account is blank or longer than " +
                                std::to_string(knowledge::kMaxAccountBytes) + " bytes");
    }
    if (owner && *owner != *recording) {
      throw StoreError::refused("note " + note.id +
                                ": recording_account differs from the account saving it");
    }
  }

  // Both columns are needed because a row can name its account in two places: sync_owner, and the
  // recording account inside meta.
  struct Stored {
    std::optional<std::string> owner;
    std::string meta;
  };
  // This reads on the connection that write_note then writes on, so inside the caller's
  // transaction the row that was checked is the row that gets updated.
  std::optional<Stored> stored = db.query_optional(
      "SELECT sync_owner, meta FROM notes WHERE id = ?1",
      [](const sqlite::Statement& row) {
        return Stored{row.get<std::optional<std::string>>(0), row.get<std::string>(1)};
      },
      note.id);
  // An id with no row has nothing to agree with, so a first save needs to pass just the checks
  // above.
  if (!stored) return;
  // The upsert replaces meta as a whole. If the old text cannot be parsed, a recording account
  // inside it could be lost unnoticed, so the save is refused instead.
  const std::optional<note::Meta> stored_meta = note_columns::read_meta(stored->meta);
  if (!stored_meta) {
    throw StoreError::refused("note " + note.id + ": the stored meta cannot be read");
  }
  // Leaving the account out is refused just like changing it: with "a" stored, a save carrying "b"
  // or none throws, and a save carrying "a" goes on.
  if (auto kept = note_columns::recording_account(*stored_meta)) {
    if (!recording || *recording != *kept) {
      throw StoreError::refused("note " + note.id +
                                ": a save must keep the stored recording_account");
    }
  }
  // This covers a row whose meta has no recording account yet: the note may gain one, provided it
  // equals the sync owner already on the row.
  if (stored->owner && recording && *recording != *stored->owner) {
    throw StoreError::refused("note " + note.id +
                              ": recording_account differs from the note's sync owner");
  }
}

// Replaces the child rows by deleting and inserting them again, so entries dropped from the note
// leave no stale rows behind. New audio rows start with local_path NULL and uploaded 0, whatever
// the old rows held, so pending_audio can list those chunks again. The caller's transaction keeps
// the deletes and inserts together.
void write_children(sqlite::Connection& db, const note::Note& note) {
  db.execute("DELETE FROM note_audio WHERE note_id = ?1", note.id);
  // Positions follow the vector's order from 0, and get_note sorts by idx, so the order survives a
  // round trip.
  std::int64_t idx = 0;
  for (const note::AudioChunk& chunk : note.audio) {
    db.execute(
        "INSERT INTO note_audio (note_id, idx, key, sha256, bytes, t0_ms, duration_ms, codec, "
        "local_path, uploaded) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, 0)",
        note.id, idx++, chunk.key, chunk.sha256, note_columns::to_column(chunk.bytes),
        note_columns::to_column(chunk.t0_ms), note_columns::to_column(chunk.duration_ms),
        chunk.codec);
  }

  db.execute("DELETE FROM note_transcript WHERE note_id = ?1", note.id);
  note_columns::insert_transcript(db, note.id, 0, note.transcript);

  db.execute("DELETE FROM note_links WHERE note_id = ?1", note.id);
  // Links are numbered on their own, so the counter starts again at 0.
  idx = 0;
  for (const note::Link& link : note.links) {
    db.execute("INSERT INTO note_links (note_id, idx, kind, payload) VALUES (?1, ?2, ?3, ?4)",
               note.id, idx++, names::of(link.kind()), note_columns::link_text(link));
  }
}

// A stored 64-bit confidence as the note's 32-bit one; magnitudes beyond its range saturate.
float confidence(double stored) {
  // The range is tested before the cast because converting a double outside float's range is
  // undefined in C++. For example, 1e39 is above the limit of about 3.4e38 and becomes infinity,
  // while 0.9 is just narrowed. NaN fails both comparisons and stays NaN through the cast.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (stored > kMax) return std::numeric_limits<float>::infinity();
  if (stored < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(stored);
}

// The link rows of one note, one payload value at a time, counting the rows it hands out.
class LinkRows : public note::RowSource {
 public:
  // The one statement is bound here and stepped by next(), so an object serves a single pass over
  // the rows, in idx order.
  LinkRows(const sqlite::Connection& db, std::string_view note_id)
      : statement_(db.prepare("SELECT payload FROM note_links WHERE note_id = ?1 ORDER BY idx")) {
    statement_.bind(note_id);
  }

  // Returns nothing once the rows run out. Text and blob payloads are handed over with their
  // bytes; integer and real ones carry just their type, and NULL leaves the value as constructed.
  std::optional<note::RowValue> next() override {
    if (!statement_.step()) return std::nullopt;
    // Counted before the payload is looked at, so a row that yields no link still counts. get_note
    // depends on this for skipped_links.
    ++count_;
    note::RowValue value;
    switch (statement_.column_type(0)) {
      case ColumnType::Text:
        value.type = note::RowValue::Type::Text;
        value.bytes = statement_.get<std::string>(0);
        break;
      case ColumnType::Blob: {
        value.type = note::RowValue::Type::Blob;
        const sqlite::Blob blob = statement_.get<sqlite::Blob>(0);
        value.bytes.assign(blob.begin(), blob.end());
        break;
      }
      case ColumnType::Integer:
        value.type = note::RowValue::Type::Integer;
        break;
      case ColumnType::Real:
        value.type = note::RowValue::Type::Real;
        break;
      case ColumnType::Null:
        break;
    }
    return value;
  }

  int count() const { return count_; }

 private:
  sqlite::Statement statement_;
  int count_ = 0;
};

}  // namespace

// write_note does not run this itself, so a caller has to do so first, on the note in its final
// form. resolve_note_conflict, for instance, calls it after replacing the id and the audio.
void check_note(const note::Note& note) {
  if (std::optional<note::NoteError> error = note::validate(note)) {
    throw StoreError::database(SQLITE_CONSTRAINT, error->message());
  }
}

// An insert on conflict does the whole update, so the new state depends on the old one. With
// local_only false, "synced" becomes "pending", while "conflict" and "local_only" stay as they
// are; with local_only true, each of them becomes "local_only". The owner argument reaches the
// column just on insert, so saving an existing row under an account does not assign it to that
// account.
void write_note(sqlite::Connection& db, const note::Note& note, bool local_only,
                std::optional<std::string_view> owner) {
  // The guards and the conversions to column text come before the first write, so a refusal or a
  // value that cannot be converted throws while the row is still untouched.
  check_owners(db, note, owner);
  const std::string fields = note_columns::fields_text(note.fields);
  const std::string meta = note_columns::meta_text(note.meta);
  const std::string tags = note_columns::tags_text(note.tags);
  // A new row starts pending (or local only) with no server revision; a saved row keeps its
  // created_at, server revision, owner and conflict copy, and leaves "local_only" and
  // "conflict" only when the save itself asks for local only.
  db.execute(
      "INSERT INTO notes (id, schema, origin, title, text, fields, meta, tags, created_at, "
      "updated_at, deleted_at, sync_state, server_rev, sync_owner) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
      "CASE WHEN ?12 THEN 'local_only' ELSE 'pending' END, NULL, ?13) "
      "ON CONFLICT (id) DO UPDATE SET schema = excluded.schema, origin = excluded.origin, "
      "title = excluded.title, text = excluded.text, fields = excluded.fields, "
      "meta = excluded.meta, tags = excluded.tags, updated_at = excluded.updated_at, "
      "deleted_at = excluded.deleted_at, sync_state = CASE WHEN ?12 THEN 'local_only' "
      "WHEN notes.sync_state IN ('local_only', 'conflict') THEN notes.sync_state "
      "ELSE 'pending' END",
      note.id, note.schema, names::of(note.origin), note.title, note.text, fields, meta, tags,
      note.created_at, note.updated_at, note.deleted_at, local_only, owner);
  // The children follow the notes row, so for a new id the parent exists before rows refer to it.
  write_children(db, note);
}

// Validation needs no database and runs before the transaction opens. An exception from write_note
// skips the commit, so the note row and its children are stored together or not at all.
void Store::save_note_with_local_only(const note::Note& note, bool local_only,
                                      std::optional<std::string_view> owner) {
  check_note(note);
  sqlite::Transaction transaction(db_);
  write_note(db_, note, local_only, owner);
  transaction.commit();
}

// No owner is named, so a new row gets a NULL sync_owner. Passing false does not release a row
// that is already "local_only"; the upsert keeps that state.
void Store::save_note(const note::Note& note) {
  save_note_with_local_only(note, false, std::nullopt);
}

void Store::save_local_note(const note::Note& note) {
  save_note_with_local_only(note, true, std::nullopt);
}

// The account is recorded as owner whether or not it has consented; consent decides just the
// state. A new note becomes "pending" when local_only is false and consent is given, and
// "local_only" in the other three combinations.
void Store::save_owned_note(const note::Note& note, std::string_view account, bool local_only) {
  if (unicode::is_blank(account)) throw StoreError::rejected();
  const bool consent = vault_consent(account);
  save_note_with_local_only(note, local_only || !consent, account);
}

// Unlike save_owned_note, a missing consent also drops the owner: the note is saved as local only
// with no account in sync_owner for a new row.
void Store::save_account_note(const note::Note& note, std::string_view account) {
  if (vault_consent(account)) {
    save_note_with_local_only(note, false, account);
  } else {
    save_note_with_local_only(note, true, std::nullopt);
  }
}

// The account is passed as owner even without consent, so a new local-only dictation still records
// whose it is.
void Store::save_dictation_note(const note::Note& note, std::string_view account) {
  save_note_with_local_only(note, !vault_consent(account), account);
}

// Soft-deleted notes are returned too, with deleted_at set; a caller that wants live notes has to
// look at it. The note row is read first, then audio, transcript and links are filled in by
// separate queries.
std::optional<StoredNote> Store::get_note(std::string_view id) {
  std::optional<StoredNote> stored = db_.query_optional(
      "SELECT schema, origin, title, text, fields, meta, tags, created_at, updated_at, "
      "deleted_at FROM notes WHERE id = ?1",
      [&](const sqlite::Statement& row) {
        StoredNote out;
        note::Note& n = out.note;
        n.id = std::string(id);
        n.schema = static_cast<std::uint32_t>(note_columns::unsigned_at(row, 0, 32));
        const std::string origin = row.get<std::string>(1);
        const std::optional<note::Origin> known = names::find<note::Origin>(origin);
        // The lenient reading below does not extend to the origin: an unknown one has no value to
        // fall back on, so the whole read throws.
        if (!known) {
          throw StoreError::database(SQLITE_MISMATCH,
                                     "모르는 origin '" + origin + "' — 이 빌드보다 새 표면이다");
        }
        n.origin = *known;
        n.title = row.get<std::optional<std::string>>(2);
        n.text = row.get<std::string>(3);
        n.created_at = row.get<std::int64_t>(7);
        n.updated_at = row.get<std::int64_t>(8);
        n.deleted_at = row.get<std::optional<std::int64_t>>(9);

        // Malformed JSON members read as empty and are counted.
        try {
          // A parse error is thrown before the assignment, so the member keeps its empty default.
          // Broken fields and tags beside a readable meta give a count of 2.
          n.fields = json::from_text<std::map<std::string, json::Tree>>(row.get<std::string>(4));
        } catch (const json::Error&) {
          ++out.unreadable_members;
        }
        if (std::optional<note::Meta> meta = note_columns::read_meta(row.get<std::string>(5))) {
          n.meta = std::move(*meta);
        } else {
          ++out.unreadable_members;
        }
        try {
          n.tags = json::from_text<std::vector<std::string>>(row.get<std::string>(6));
        } catch (const json::Error&) {
          ++out.unreadable_members;
        }
        return out;
      },
      id);
  if (!stored) return std::nullopt;
  note::Note& n = stored->note;

  n.audio = db_.query_list(
      "SELECT key, sha256, bytes, t0_ms, duration_ms, codec FROM note_audio "
      "WHERE note_id = ?1 ORDER BY idx",
      [](const sqlite::Statement& row) {
        return note::AudioChunk{
            .key = row.get<std::string>(0),
            .sha256 = row.get<std::string>(1),
            .bytes = note_columns::unsigned_at(row, 2),
            .t0_ms = note_columns::unsigned_at(row, 3),
            .duration_ms = note_columns::unsigned_at(row, 4),
            .codec = row.get<std::string>(5),
        };
      },
      id);

  n.transcript = db_.query_list(
      "SELECT t0_ms, t1_ms, speaker, text, conf, lang FROM note_transcript "
      "WHERE note_id = ?1 ORDER BY idx",
      [](const sqlite::Statement& row) {
        // A NULL confidence stays absent instead of turning into 0, which would read as a real
        // score.
        std::optional<float> conf;
        if (std::optional<double> stored_conf = row.get<std::optional<double>>(4)) {
          conf = confidence(*stored_conf);
        }
        return note::Segment{
            .t0_ms = note_columns::unsigned_at(row, 0),
            .t1_ms = note_columns::unsigned_at(row, 1),
            .speaker = row.get<std::optional<std::string>>(2),
            .text = row.get<std::string>(3),
            .conf = conf,
            .lang = row.get<std::string>(5),
        };
      },
      id);

  LinkRows rows(db_, id);
  n.links = note::links_from_rows(rows);
  // The subtraction has to follow links_from_rows, since the count grows as that call pulls rows.
  // Five rows that produce three links give 2 skipped.
  stored->skipped_links = rows.count() - static_cast<int>(n.links.size());
  return stored;
}

// A row that is already deleted does not match, so a second call returns false and the first
// deletion time stays. A "synced" or "conflict" note turns "pending" so that the deletion can be
// pushed, while a "local_only" one stays on the device. The child rows are kept.
bool Store::delete_note(std::string_view id, std::int64_t now) {
  return db_.execute(
             "UPDATE notes SET deleted_at = ?2, updated_at = ?2, sync_state = CASE "
             "WHEN sync_state = 'local_only' THEN 'local_only' ELSE 'pending' END "
             "WHERE id = ?1 AND deleted_at IS NULL",
             id, now) != 0;
}

NoteSyncState Store::note_sync_state(std::string_view id) {
  return db_.query_row(
      "SELECT sync_state, server_rev FROM notes WHERE id = ?1",
      [](const sqlite::Statement& row) {
        return NoteSyncState{row.get<std::string>(0), row.get<std::optional<std::int64_t>>(1)};
      },
      id);
}

// The outer optional tells whether the row exists and the inner one whether it has an owner. Both
// cases flatten to nullopt, so a caller cannot tell a missing note from one without an owner.
std::optional<std::string> Store::note_sync_owner(std::string_view id) {
  std::optional<std::optional<std::string>> owner = db_.query_optional(
      "SELECT sync_owner FROM notes WHERE id = ?1",
      [](const sqlite::Statement& row) { return row.get<std::optional<std::string>>(0); }, id);
  return owner ? *owner : std::nullopt;
}

}  // namespace quendrile::storage
