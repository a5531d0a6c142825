// Summary apply: a cloud summary of a completely transcribed recording goes into the note's
// fields and its provenance beside the note, while it still matches the transcript it was made
// from and the summary the sender last saw.
#include <map>

#include "core/json/json.h"
#include "core/note/recording/acceptance.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/src/note_columns.h"
#include "core/storage/src/recording_progress.h"
#include "core/storage/src/recording_transcript.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace rec = note::local_recording;

namespace {

// The note's fields as stored, refused unless the text is a JSON object.
std::map<std::string, json::Tree> stored_fields(sqlite::Connection& db, std::string_view note_id) {
  const auto text = db.query_value<std::string>("SELECT fields FROM notes WHERE id = ?1", note_id);
  json::Tree tree;
  // A parse failure leaves as the same StoreError as every other refusal, so callers need not
  // handle json::Error.
  try {
    tree = json::parse_tree(text);
  } catch (const json::Error&) {
    throw StoreError::rejected();
  }
  // Valid JSON that is an array, a number or null parses without error, but it has no keys to
  // merge the summary into.
  if (!tree.is_object()) throw StoreError::rejected();
  std::map<std::string, json::Tree> fields;
  for (auto& [key, value] : tree.items()) fields.emplace(key, std::move(value));
  return fields;
}

// JSON has no form for NaN or infinity, so such numbers in the depth snapshot are refused before
// the text is built.
std::string provenance_text(const rec::SummaryProvenance& provenance) {
  if (!note_columns::all_numbers_finite(provenance.depth_snapshot)) throw StoreError::rejected();
  return note_columns::checked(rec::to_stored_text(provenance));
}

}  // namespace

void Store::recording_local_summary_apply(const knowledge::Scope& scope, std::string_view note_id,
                                          const json::Held& expected_summary,
                                          const rec::SummaryFields& fields,
                                          const rec::SummaryProvenance& provenance,
                                          std::int64_t expected_generation,
                                          std::int64_t expected_revision, std::int64_t now) {
  // Revision 0 is refused here, although a checkpoint accepts it: each stored window raises the
  // revision by one, so a run at 0 has no window to summarise.
  if (expected_generation < 1 || expected_revision < 1 || now < 0) throw StoreError::rejected();
  if (rec::summary_problem(fields, provenance)) throw StoreError::rejected();

  sqlite::Transaction transaction(db_);
  const recording_progress::Receipt receipt =
      recording_progress::receipt(db_, knowledge_rows::scope_account(scope), note_id);
  const rec::Status current = recording_progress::status(db_, note_id, receipt);
  if (current.generation != expected_generation || current.revision != expected_revision) {
    throw StoreError::rejected();
  }
  // The checks from here to the summary comparison read inside the same transaction as the two
  // writes, so fields and provenance are stored against the state that was checked.
  recording_progress::require_unchanged_content(db_, note_id);
  const rec::Transcript transcript = recording_transcript::local_transcript(db_, note_id, current);
  // The digest comes from the transcript just rebuilt out of the stored rows, not from the sender.
  if (rec::recording_problem(provenance, current, transcript.transcript_digest)) {
    throw StoreError::rejected();
  }

  std::map<std::string, json::Tree> note_fields = stored_fields(db_, note_id);
  const auto summary = note_fields.find("summary");
  // A note without a summary key is compared as a default Tree. The conditional yields a copy in
  // both cases, so the later change to note_fields does not touch it.
  const json::Tree& current_summary = summary == note_fields.end() ? json::Tree() : summary->second;
  if (!json::equal(current_summary, json::to_tree(expected_summary))) throw StoreError::rejected();
  rec::apply(fields, note_fields);

  // MAX keeps updated_at from moving back: with 2000 stored and now at 1500 it stays 2000. The
  // WHERE clause repeats what the receipt has already proved.
  db_.execute(
      "UPDATE notes SET fields = ?2, updated_at = MAX(updated_at, ?3) "
      "WHERE id = ?1 AND sync_state = 'local_only' AND deleted_at IS NULL",
      note_id, note_columns::fields_text(note_fields), now);
  // A note keeps one provenance row, which a later summary overwrites. provenance_text can still
  // refuse here, after the fields were updated; commit is then not reached.
  db_.execute(
      "INSERT INTO recording_local_summary_provenance (note_id, payload, updated_at) "
      "VALUES (?1, ?2, ?3) "
      "ON CONFLICT (note_id) DO UPDATE SET payload = excluded.payload, "
      "updated_at = excluded.updated_at",
      note_id, provenance_text(provenance), now);
  transaction.commit();
}

}  // namespace quendrile::storage
