// Classification patch: replaces a note's whole classification in its scope at the expected
// revision; a change of tags is written to the note itself and marks it for synchronisation.
#include "core/knowledge/checks.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace {

// Entity and field lookups of the patch checks in one scope.
class ScopeLookups final : public knowledge::PatchLookups {
 public:
  // Keeps a reference and a view, not copies, so the connection and the account text must outlive
  // the object. knowledge_patch uses it within a single call.
  ScopeLookups(sqlite::Connection& db, std::optional<std::string_view> account)
      : db_(db), account_(account) {}

  bool has_entity(std::string_view id, knowledge::EntityKind kind) override {
    return knowledge_rows::exists_entity(db_, account_, id, kind);
  }

  bool accepts_custom_value(std::string_view field_id, const json::Tree& value) override {
    const std::optional<knowledge::FieldDefinition> definition =
        knowledge_rows::field(db_, account_, field_id);
    // A field that is unknown in this scope makes the value unacceptable, whereas a stored field
    // that does not read throws out of this method.
    if (!definition) return false;
    return knowledge::custom_value_fits(*definition, value,
                                        [this](std::string_view id, knowledge::EntityKind kind) {
                                          // A StoreError during the entity lookup counts as "no
                                          // such entity", so it does not travel through
                                          // custom_value_fits.
                                          try {
                                            return has_entity(id, kind);
                                          } catch (const StoreError&) {
                                            return false;
                                          }
                                        });
  }

 private:
  sqlite::Connection& db_;
  std::optional<std::string_view> account_;
};

}  // namespace

KnowledgeMutation<knowledge::Classification> Store::knowledge_patch(
    const knowledge::Scope& scope, std::string_view note_id,
    const knowledge::ClassificationPatch& patch, std::uint64_t expected_revision,
    std::int64_t now) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  // The bound checked here keeps the later revision + 1 within the signed 64-bit range.
  const std::int64_t expected = knowledge_rows::checked_expected_revision(expected_revision);
  if (now < 0) throw StoreError::rejected();

  // Opened before the read, so that the revision check, the tag update and the classification
  // write belong to one unit. The conflict returns below leave without a commit.
  sqlite::Transaction transaction(db_);
  knowledge::Classification current = knowledge_rows::classification(db_, account, note_id);
  // A stale revision is an ordinary outcome, not an error: the caller gets the current record to
  // compare with. A note never classified has revision 0, so its first patch must expect 0 and
  // produces 1.
  if (current.revision != expected) return {.applied = false, .record = std::move(current)};
  if (patch.tags) {
    if (!patch.expected_tags) {
      throw StoreError::refused("classification patch sets tags without expected_tags");
    }
    // Tags live on the note and can change without a new classification revision, so they need
    // their own comparison with what the caller last saw.
    if (*patch.expected_tags != current.tags) {
      return {.applied = false, .record = std::move(current)};
    }
  }
  ScopeLookups lookups(db_, account);
  if (knowledge::check_patch(patch, lookups)) throw StoreError::rejected();
  std::optional<std::string> local_date;
  if (patch.event_at_ms) {
    // Without an offset the date is taken in UTC; without an event time there is no date at all.
    local_date =
        knowledge_rows::local_date(db_, *patch.event_at_ms, patch.utc_offset_minutes.value_or(0));
  }

  const std::vector<std::string> tags = patch.tags ? *patch.tags : current.tags;
  // The comparison respects order, so ["a","b"] to ["b","a"] counts as a change. Equal tags leave
  // the note's update time and sync state alone.
  if (tags != current.tags) {
    // updated_at grows even when the clock is behind: with 1000 stored and now = 900 it becomes
    // 1001, with now = 5000 it becomes 5000. A note that is local only or in conflict keeps that
    // state.
    const std::int64_t changed = db_.execute(
        "UPDATE notes SET tags = ?2, updated_at = MAX(updated_at + 1, ?3), "
        "sync_state = CASE WHEN sync_state IN ('local_only', 'conflict') THEN sync_state "
        "ELSE 'pending' END WHERE id = ?1 AND deleted_at IS NULL",
        note_id, knowledge::tags_to_json(tags), now);
    if (changed != 1) throw StoreError::rejected();
  }

  // Built from the patch, not from the current record, so an optional value absent from the patch
  // is cleared. Tags are the exception: absent ones keep the note's tags.
  knowledge::Classification next;
  next.note_id = std::string(note_id);
  next.revision = current.revision + 1;
  next.event_at_ms = patch.event_at_ms;
  next.timezone = patch.timezone;
  next.utc_offset_minutes = patch.utc_offset_minutes;
  next.local_date = local_date;
  next.people = patch.people;
  next.companies = patch.companies;
  next.department_ids = patch.department_ids;
  next.tags = tags;
  next.custom_values = patch.custom_values;
  // A first classification is inserted; an existing row is replaced if it still has this account
  // and the expected revision. Otherwise, as when the note's row belongs to another account,
  // nothing is written and the count is 0. The revision goes into both the column and the record
  // turned into the payload, and the two must stay equal.
  const std::int64_t written = db_.execute(
      "INSERT INTO knowledge_classifications (note_id, account, revision, event_at_ms, timezone, "
      "utc_offset_minutes, local_date, payload) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
      "ON CONFLICT (note_id) DO UPDATE SET revision = excluded.revision, "
      "event_at_ms = excluded.event_at_ms, timezone = excluded.timezone, "
      "utc_offset_minutes = excluded.utc_offset_minutes, local_date = excluded.local_date, "
      "payload = excluded.payload "
      "WHERE knowledge_classifications.account IS ?2 AND knowledge_classifications.revision = ?9",
      note_id, account, next.revision, next.event_at_ms, next.timezone, next.utc_offset_minutes,
      next.local_date, knowledge::to_json(next), expected);
  if (written == 0) throw StoreError::rejected();
  transaction.commit();
  return {.applied = true, .record = std::move(next)};
}

}  // namespace quendrile::storage
