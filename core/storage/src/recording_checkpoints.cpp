// Live recording checkpoints: each one appends text and transcript segments to a meeting note
// (created on the first one), applied once per sequence number of its recording session.
#include <cmath>

#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/note_columns.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

// Followed by the session name, this is the key in meta.extra that holds the last sequence
// applied. The receipt check in recording_progress.cpp looks for the same prefix to refuse
// live-checkpointed notes, so the two must change together.
constexpr std::string_view kSessionKeyPrefix = "recording_checkpoint.";

StoreError invalid_checkpoint() {
  return StoreError::database(SQLITE_CONSTRAINT, "invalid recording checkpoint");
}

// A segment of zero length fits, and so does one without a confidence; a confidence that is given
// must lie from 0 to 1, both ends included.
bool segment_fits(const note::Segment& segment) {
  if (segment.t1_ms < segment.t0_ms) return false;
  if (!segment.conf) return true;
  const float conf = *segment.conf;
  return std::isfinite(conf) && conf >= 0.0f && conf <= 1.0f;
}

// The seed supplies just the note's frame. Its text, transcript, audio and links must be empty,
// because content arrives through the separate arguments. Sequences start at 1, so 0 is refused.
bool arguments_fit(const note::Note& seed, std::string_view account, std::string_view session,
                   std::uint64_t sequence, const std::vector<note::Segment>& transcript) {
  if (seed.origin != note::Origin::Meeting || seed.schema >= 2 || account.empty() ||
      seed.deleted_at || session.empty() || sequence == 0 || !seed.audio.empty() ||
      !seed.links.empty() || !seed.transcript.empty() || !seed.text.empty()) {
    return false;
  }
  for (const note::Segment& segment : transcript) {
    if (!segment_fits(segment)) return false;
  }
  return true;
}

// A stored sequence: decimal digits with an optional leading "+", within 64 bits.
std::optional<std::uint64_t> stored_sequence(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value cannot wrap. At 1844674407370955161 a next digit of
    // 5 still fits and gives UINT64_MAX, while a 6 lowers the limit to 1844674407370955160 and is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A JSON column text, with a value JSON cannot carry turned into the checkpoint's refusal.
template <typename Produce>
std::string column_or_invalid(Produce&& produce) {
  try {
    return produce();
  } catch (const StoreError& error) {
    // Other store errors pass through unchanged, so a database failure is not reported as a bad
    // checkpoint.
    if (error.kind() == StoreError::Kind::Rejected) throw invalid_checkpoint();
    throw;
  }
}

}  // namespace

void Store::append_recording_checkpoint(const note::Note& seed, std::string_view account,
                                        std::string_view session, std::string_view text,
                                        std::uint64_t sequence,
                                        const std::vector<note::Segment>& transcript,
                                        std::int64_t now) {
  if (!arguments_fit(seed, account, session, sequence, transcript)) throw invalid_checkpoint();

  // Opened before the read, so the sequence check and the append act on one state of the note. The
  // early returns below leave without a commit, having written nothing.
  sqlite::Transaction transaction(db_);
  struct Stored {
    std::string meta;
    std::optional<std::int64_t> deleted_at;
    std::string origin;
    std::optional<std::string> owner;
  };
  const std::optional<Stored> stored = db_.query_optional(
      "SELECT meta, deleted_at, origin, sync_owner FROM notes WHERE id = ?1",
      [](const sqlite::Statement& row) {
        return Stored{row.get<std::string>(0), row.get<std::optional<std::int64_t>>(1),
                      row.get<std::string>(2), row.get<std::optional<std::string>>(3)};
      },
      seed.id);

  note::Meta meta;
  if (stored) {
    // A stored note without a sync owner passes here; the recording account in its meta is still
    // compared below.
    if (stored->deleted_at || stored->origin != names::of(note::Origin::Meeting) ||
        (stored->owner && *stored->owner != account)) {
      throw invalid_checkpoint();
    }
    std::optional<note::Meta> parsed = note_columns::read_meta(stored->meta);
    if (!parsed) throw invalid_checkpoint();
    meta = std::move(*parsed);
  } else {
    meta = seed.meta;
  }
  if (meta.consent.empty()) throw invalid_checkpoint();
  if (auto recording = note_columns::recording_account(meta); recording && *recording != account) {
    throw invalid_checkpoint();
  }

  const std::string session_key = std::string(kSessionKeyPrefix) + std::string(session);
  if (auto found = meta.extra.find(session_key); found != meta.extra.end()) {
    const std::optional<std::uint64_t> applied = stored_sequence(found->second);
    // With 4 applied, a repeated 3 or 4 returns quietly, so a retry does not append its text
    // twice. Both 5 and 7 go on, since gaps are accepted.
    if (applied && sequence <= *applied) return;  // already applied
  }
  // An existing note does not stop here: an empty checkpoint still records its sequence there.
  if (!stored && text.empty() && transcript.empty()) return;  // no note for an empty start

  // Stamped on each applied checkpoint, so a later one from a different account fails the
  // comparison above.
  meta.extra[std::string(note_columns::kRecordingAccount)] = std::string(account);
  meta.extra[session_key] = std::to_string(sequence);
  const std::string meta_text = column_or_invalid([&] { return note_columns::meta_text(meta); });

  if (stored) {
    // The max keeps updated_at from moving backwards: with 500 stored and a now of 450, it stays
    // 500.
    db_.execute(
        "UPDATE notes SET text = text || ?2, meta = ?3, updated_at = max(updated_at, ?4), "
        "sync_state = 'local_only' WHERE id = ?1",
        seed.id, text, meta_text, now);
  } else {
    const std::string fields =
        column_or_invalid([&] { return note_columns::fields_text(seed.fields); });
    const std::string tags = column_or_invalid([&] { return note_columns::tags_text(seed.tags); });
    db_.execute(
        "INSERT INTO notes (id, schema, origin, title, text, fields, meta, tags, created_at, "
        "updated_at, sync_state) VALUES (?1, ?2, 'meeting', ?3, ?4, ?5, ?6, ?7, ?8, "
        "max(?9, ?10), 'local_only')",
        seed.id, seed.schema, seed.title, text, fields, meta_text, tags, seed.created_at,
        seed.updated_at, now);
  }

  // New segments continue after the highest position: rows 0 to 2 give 3. Without rows MAX is
  // NULL, and COALESCE turns that into 0.
  const std::int64_t next_idx = db_.query_value<std::int64_t>(
      "SELECT COALESCE(MAX(idx) + 1, 0) FROM note_transcript WHERE note_id = ?1", seed.id);
  note_columns::insert_transcript(db_, seed.id, next_idx, transcript);
  transaction.commit();
}

}  // namespace quendrile::storage
