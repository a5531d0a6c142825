// store_exec_json: the request is parsed, its operation's family runs inside one transaction,
// and the answer is written compactly (or passed on as the bytes the family wrote).
#include <string>
#include <utility>

#include "core/json/json.h"
#include "core/names/names.h"
#include "core/storage/sqlite/transaction.h"
#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/answers.h"

namespace quendrile::store_bridge {
namespace {

using wire::Op;
using Family = Answer (*)(storage::Store&, const wire::StoreOp&);

Family family_of(Op op) {
  switch (op) {
    case Op::recording_local_status:
    case Op::recording_local_resume:
    case Op::recording_local_cancel:
    case Op::recording_local_checkpoint:
    case Op::recording_local_transcript_get:
    case Op::recording_local_speaker_status:
    case Op::recording_local_diarization_apply:
    case Op::recording_local_summary_apply:
      return &run_recording_op;
    case Op::knowledge_get:
    case Op::knowledge_patch:
    case Op::knowledge_exists:
    case Op::knowledge_query:
    case Op::knowledge_entity_list:
    case Op::knowledge_entity_upsert:
    case Op::knowledge_entity_archive:
    case Op::knowledge_field_list:
    case Op::knowledge_field_upsert:
    case Op::knowledge_field_archive:
    case Op::knowledge_view_list:
    case Op::knowledge_view_selection_get:
    case Op::knowledge_view_selection_set:
    case Op::knowledge_view_upsert:
    case Op::knowledge_view_delete:
      return &run_knowledge_op;
    case Op::schema_version:
    case Op::settings_get_all:
    case Op::settings_set:
    case Op::first_run_hotkey:
    case Op::backup_export:
    case Op::backup_import:
    case Op::model_list:
      return &run_settings_op;
    case Op::dict_add:
    case Op::correction_learn:
    case Op::dict_candidates:
    case Op::dict_list:
    case Op::dict_remove:
    case Op::snippet_add:
    case Op::snippet_list:
    case Op::snippet_remove:
    case Op::snippet_record_fire:
    case Op::lexicon_export:
    case Op::lexicon_merge:
    case Op::lexicon_consent_get:
    case Op::lexicon_consent_set:
    case Op::lexicon_claim:
      return &run_dictionary_op;
    case Op::history_add:
    case Op::history_list:
    case Op::dictation_owner_set:
    case Op::dictation_owner_get:
    case Op::account_purge:
    case Op::history_clear:
    case Op::history_prune_older_than:
    case Op::vault_consent_get:
    case Op::vault_consent_set:
    case Op::device_id_claim:
      return &run_account_op;
    case Op::note_save:
    case Op::recording_checkpoint:
    case Op::note_get:
    case Op::note_list:
    case Op::note_search:
    case Op::note_delete:
    case Op::note_pending:
    case Op::note_mark_synced:
    case Op::note_mark_local_only:
    case Op::note_audio_pending:
    case Op::note_audio_uploaded:
    case Op::note_merge:
    case Op::note_resolve_conflict:
    case Op::note_conflicts:
    case Op::note_conflict_copy:
    case Op::note_cursor:
    case Op::note_set_cursor:
      return &run_note_op;
  }
  refuse_unavailable(op);
}

wire::StoreOp parse(std::string_view request) {
  try {
    return wire::StoreOp::from_json(request);
  } catch (const json::Error& error) {
    throw Refusal{wire::invalid_store_request(error)};
  }
}

// Runs the family in one transaction; a failing store call, the transaction's own begin and
// commit included, is worded as a database error. The transaction takes the write lock when it
// begins: one that read first could not upgrade once another connection to the file had
// written, and would fail at once instead of waiting out the busy timeout.
Answer run(storage::Store& store, const wire::StoreOp& op) {
  try {
    storage::sqlite::Transaction transaction(store.connection(),
                                             storage::sqlite::Transaction::Behavior::Immediate);
    Answer answer = family_of(op.op)(store, op);
    transaction.commit();
    return answer;
  } catch (const storage::StoreError& error) {
    throw Refusal{"local database error: " + error.message()};
  }
}

std::string write(Answer answer) {
  if (auto* bytes = std::get_if<std::string>(&answer)) return std::move(*bytes);
  try {
    return wire::answer_text(std::get<json::Tree>(answer));
  } catch (const nlohmann::json::exception& error) {
    throw Refusal{error.what()};
  }
}

}  // namespace

std::string store_exec_json(storage::Store& store, std::string_view request) {
  const wire::StoreOp op = parse(request);
  return write(run(store, op));
}

void refuse_unavailable(wire::Op op) {
  throw Refusal{"operation not available: " + std::string(names::of(op))};
}

Platform request_platform(std::string_view word) {
  auto platform = parse_platform(word);
  if (!platform) throw Refusal{platform.error()};
  return *platform;
}

}  // namespace quendrile::store_bridge
