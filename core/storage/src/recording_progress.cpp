// Recording receipts, progress status and content digests, and the status, resume and cancel
// operations of on-device transcription runs.
#include "core/storage/src/recording_progress.h"

#include <cmath>
#include <limits>

#include "core/json/json.h"
#include "core/note/meta.h"
#include "core/note/recording/limits.h"
#include "core/note/recording/sha256.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace recording_progress {

namespace {

namespace rec = note::local_recording;

// Matches the key prefix that append_recording_checkpoint writes into a note's meta.
constexpr std::string_view kLiveCheckpointPrefix = "recording_checkpoint.";
// One below the 64-bit maximum, so that generation + 1 in the resume and cancel updates cannot
// overflow.
constexpr std::int64_t kMaxExpected = std::numeric_limits<std::int64_t>::max() - 1;

// Writes the length as eight bytes, highest first: 300 is 0x12c and becomes six zero bytes, 0x01
// and 0x2c. The fixed width keeps the pieces of content_bytes apart, so "ab" then "c" differs from
// "a" then "bc".
void append_length(std::string& out, std::size_t length) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    out += static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xff);
  }
}

}  // namespace

// Establishes that the note is a recording this account may transcribe on the device, and returns
// its audio digest and owner for status() to compare with. The refusals raised here are all the
// same plain rejection, so a caller does not learn whether the note is missing or belongs to
// someone else.
Receipt receipt(sqlite::Connection& db, std::optional<std::string_view> account,
                std::string_view note_id) {
  if (!rec::is_recording_id(note_id)) throw StoreError::rejected();
  struct Row {
    std::string origin;
    std::string sync_state;
    std::optional<std::int64_t> deleted_at;
    std::optional<std::string> sync_owner;
    std::string meta;
  };
  const auto row = db.query_optional(
      "SELECT origin, sync_state, deleted_at, sync_owner, meta FROM notes WHERE id = ?1",
      [](const sqlite::Statement& r) {
        return Row{r.get<std::string>(0), r.get<std::string>(1),
                   r.get<std::optional<std::int64_t>>(2), r.get<std::optional<std::string>>(3),
                   r.get<std::string>(4)};
      },
      note_id);
  if (!row) throw StoreError::rejected();
  // Transcription works on undeleted meeting notes that stay on the device, so a note whose state
  // moves away from "local_only" stops qualifying.
  if (row->origin != "meeting" || row->sync_state != "local_only" || row->deleted_at) {
    throw StoreError::rejected();
  }
  std::optional<std::string> owner = knowledge_rows::effective_owner(row->sync_owner, row->meta);
  // Both sides are optional: a scope without an account matches just a note without an effective
  // owner.
  if (owner != account) throw StoreError::rejected();
  try {
    const note::Meta meta = note::Meta::from_json(row->meta);
    // A note that has received live checkpoints already gets its text and segments from that path,
    // so it is refused here.
    for (const auto& [key, value] : meta.extra) {
      if (key.starts_with(kLiveCheckpointPrefix)) throw StoreError::rejected();
    }
  } catch (const json::Error&) {
    throw StoreError::rejected();
  }
  struct Audio {
    std::string key;
    std::string sha256;
  };
  const std::vector<Audio> audio = db.query_list(
      "SELECT key, sha256 FROM note_audio WHERE note_id = ?1 ORDER BY idx",
      [](const sqlite::Statement& r) {
        return Audio{r.get<std::string>(0), r.get<std::string>(1)};
      },
      note_id);
  // The digest identifies the recording as a whole, so there must be exactly one audio row, and
  // its key must be the path built from this note's id.
  if (audio.size() != 1) throw StoreError::rejected();
  if (audio[0].key != "recordings/" + std::string(note_id) + "/recording.m4a" ||
      !rec::is_sha256_hex(audio[0].sha256)) {
    throw StoreError::rejected();
  }
  return Receipt{.audio_sha256 = audio[0].sha256, .account = std::move(owner)};
}

// Turns the progress row into a status, or gives the never-started status when there is no row.
// The receipt must come from receipt() for the same note, since it decides which account and audio
// the row has to match.
rec::Status status(sqlite::Connection& db, std::string_view note_id, const Receipt& receipt) {
  struct Row {
    std::optional<std::string> account;
    std::string audio_sha256;
    rec::Status status;
    std::optional<std::int64_t> next_sample;
    std::optional<std::int64_t> total_samples;
  };
  auto row = db.query_optional(
      "SELECT account, audio_sha256, generation, revision, next_sample, total_samples, "
      "source_version, algorithm_version, model_version, done, cancelled "
      "FROM recording_local_progress WHERE note_id = ?1",
      [](const sqlite::Statement& r) {
        Row out;
        out.account = r.get<std::optional<std::string>>(0);
        out.audio_sha256 = r.get<std::string>(1);
        out.status.generation = r.get<std::int64_t>(2);
        out.status.revision = r.get<std::int64_t>(3);
        out.next_sample = r.get<std::int64_t>(4);
        out.total_samples = r.get<std::optional<std::int64_t>>(5);
        out.status.source_version = r.get<std::optional<std::string>>(6);
        out.status.algorithm_version = r.get<std::optional<std::string>>(7);
        out.status.model_version = r.get<std::optional<std::string>>(8);
        out.status.done = r.get<bool>(9);
        out.status.cancelled = r.get<bool>(10);
        return out;
      },
      note_id);
  if (!row) return rec::Status::never_started(std::string(note_id), receipt.audio_sha256);
  // Progress belongs to one account and one audio digest; if either has changed, the row is
  // rejected instead of being continued. The sign checks must come before the unsigned casts
  // below, where -1 would become 18446744073709551615.
  if (row->account != receipt.account || row->audio_sha256 != receipt.audio_sha256 ||
      row->status.generation <= 0 || row->status.revision < 0 || *row->next_sample < 0 ||
      (row->total_samples && *row->total_samples < 0)) {
    throw StoreError::rejected();
  }
  rec::Status out = std::move(row->status);
  out.note_id = std::string(note_id);
  out.recording_id = std::string(note_id);
  out.audio_sha256 = receipt.audio_sha256;
  out.next_sample = static_cast<std::uint64_t>(*row->next_sample);
  if (row->total_samples) out.total_samples = static_cast<std::uint64_t>(*row->total_samples);
  return out;
}

// Builds the byte string behind the content digest: the note text, then one JSON array per
// transcript row, each preceded by its length. A row at idx 0 from 0 to 1500 ms with text "hi",
// lang "en" and no speaker or confidence becomes [0,0,1500,null,"hi",null,"en"], 30 bytes long.
// Digests are stored, so a change to this form makes require_unchanged_content refuse runs already
// started.
std::string content_bytes(sqlite::Connection& db, std::string_view note_id) {
  const auto text = db.query_value<std::string>("SELECT text FROM notes WHERE id = ?1", note_id);
  std::string bytes;
  append_length(bytes, text.size());
  bytes += text;
  const std::vector<std::string> rows = db.query_list(
      "SELECT idx, t0_ms, t1_ms, speaker, text, conf, lang FROM note_transcript "
      "WHERE note_id = ?1 ORDER BY idx",
      [](const sqlite::Statement& r) {
        std::string form = "[" + std::to_string(r.get<std::int64_t>(0)) + "," +
                           std::to_string(r.get<std::int64_t>(1)) + "," +
                           std::to_string(r.get<std::int64_t>(2)) + ",";
        if (const auto speaker = r.get<std::optional<std::string>>(3)) {
          json::append_string(form, *speaker);
        } else {
          form += "null";
        }
        form += ",";
        json::append_string(form, r.get<std::string>(4));
        form += ",";
        const auto conf = r.get<std::optional<double>>(5);
        // JSON has no NaN or infinity, so such a confidence is written as null, the same as a
        // missing one.
        if (conf && std::isfinite(*conf)) {
          json::append_f64(form, *conf);
        } else {
          form += "null";
        }
        form += ",";
        json::append_string(form, r.get<std::string>(6));
        form += "]";
        return form;
      },
      note_id);
  for (const std::string& form : rows) {
    append_length(bytes, form.size());
    bytes += form;
  }
  return bytes;
}

std::string original_content_sha256(sqlite::Connection& db, std::string_view note_id) {
  return rec::sha256_hex(content_bytes(db, note_id));
}

// Compares the digest saved by the last start or resume with one computed now, so an edit to the
// text or transcript in between is refused. A resume stores a fresh digest and so accepts earlier
// edits.
void require_unchanged_content(sqlite::Connection& db, std::string_view note_id) {
  const auto started_from = db.query_value<std::string>(
      "SELECT original_content_sha256 FROM recording_local_progress WHERE note_id = ?1", note_id);
  if (started_from != original_content_sha256(db, note_id)) throw StoreError::rejected();
}

}  // namespace recording_progress

namespace {

using recording_progress::Receipt;

// The scope's account and the receipt of the note in it.
Receipt scoped_receipt(sqlite::Connection& db, const knowledge::Scope& scope,
                       std::string_view note_id) {
  return recording_progress::receipt(db, knowledge_rows::scope_account(scope), note_id);
}

}  // namespace

// Goes through the receipt checks first, so a note outside the scope is rejected even if a
// progress row exists for it.
note::local_recording::Status Store::recording_local_status(const knowledge::Scope& scope,
                                                            std::string_view note_id) {
  const Receipt receipt = scoped_receipt(db_, scope, note_id);
  return recording_progress::status(db_, note_id, receipt);
}

// Starts a run or continues one. An expected generation of 0 stands for a run never started, since
// status() rejects stored generations below 1. The number rises with each step: a start gives 1, a
// cancel 2, and a resume expecting 2 gives 3.
note::local_recording::Status Store::recording_local_resume(const knowledge::Scope& scope,
                                                            std::string_view note_id,
                                                            std::int64_t expected_generation,
                                                            std::int64_t now) {
  if (expected_generation < 0 || expected_generation > recording_progress::kMaxExpected ||
      now < 0) {
    throw StoreError::rejected();
  }
  sqlite::Transaction transaction(db_);
  const Receipt receipt = scoped_receipt(db_, scope, note_id);
  const auto current = recording_progress::status(db_, note_id, receipt);
  // A caller holding an old generation is turned away here, so of two callers resuming from the
  // same number just one succeeds. A finished run is not reopened.
  if (current.generation != expected_generation || current.done) throw StoreError::rejected();
  const std::string digest = recording_progress::original_content_sha256(db_, note_id);
  if (expected_generation != 0) {
    // The revision and next_sample are left alone, so the run goes on from where it stopped; the
    // cancelled flag is cleared and the digest now describes the current content.
    db_.execute(
        "UPDATE recording_local_progress SET generation = generation + 1, cancelled = 0, "
        "original_content_sha256 = ?2, updated_at = ?3 WHERE note_id = ?1",
        note_id, digest, now);
  } else {
    db_.execute(
        "INSERT INTO recording_local_progress (note_id, account, audio_sha256, generation, "
        "revision, original_content_sha256, updated_at) VALUES (?1, ?2, ?3, 1, 0, ?4, ?5)",
        note_id, receipt.account, receipt.audio_sha256, digest, now);
  }
  // Read back inside the transaction, so the returned generation is the one this call wrote.
  auto resumed = recording_progress::status(db_, note_id, receipt);
  transaction.commit();
  return resumed;
}

note::local_recording::Status Store::recording_local_cancel(const knowledge::Scope& scope,
                                                            std::string_view note_id,
                                                            std::int64_t expected_generation,
                                                            std::int64_t now) {
  // The lower limit is 1 here, because a run that was never started has no row to cancel.
  if (expected_generation < 1 || expected_generation > recording_progress::kMaxExpected ||
      now < 0) {
    throw StoreError::rejected();
  }
  sqlite::Transaction transaction(db_);
  const Receipt receipt = scoped_receipt(db_, scope, note_id);
  auto current = recording_progress::status(db_, note_id, receipt);
  if (current.generation != expected_generation) throw StoreError::rejected();
  // Finishing wins over cancelling: a completed run is returned as it stands, and leaving without
  // a commit is fine because nothing was written.
  if (current.done) return current;
  // Raising the generation along with the flag makes the number held before the cancel stale, so a
  // later call that still expects it is rejected.
  db_.execute(
      "UPDATE recording_local_progress SET generation = generation + 1, cancelled = 1, "
      "updated_at = ?2 WHERE note_id = ?1",
      note_id, now);
  auto cancelled = recording_progress::status(db_, note_id, receipt);
  transaction.commit();
  return cancelled;
}

}  // namespace quendrile::storage
