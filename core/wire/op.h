// The store operations: one name per operation, in declaration order (the order in which a
// failure text lists them), and the one table between operations and their "op" words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quendrile::wire {

enum class Op : std::uint8_t {
  recording_local_status,
  recording_local_resume,
  recording_local_cancel,
  recording_local_checkpoint,
  recording_local_transcript_get,
  recording_local_speaker_status,
  recording_local_diarization_apply,
  recording_local_summary_apply,
  knowledge_get,
  knowledge_patch,
  knowledge_exists,
  knowledge_query,
  knowledge_entity_list,
  knowledge_entity_upsert,
  knowledge_entity_archive,
  knowledge_field_list,
  knowledge_field_upsert,
  knowledge_field_archive,
  knowledge_view_list,
  knowledge_view_selection_get,
  knowledge_view_selection_set,
  knowledge_view_upsert,
  knowledge_view_delete,
  schema_version,
  settings_get_all,
  settings_set,
  first_run_hotkey,
  dict_add,
  correction_learn,
  dict_candidates,
  dict_list,
  backup_export,
  backup_import,
  dict_remove,
  snippet_add,
  snippet_list,
  snippet_remove,
  snippet_record_fire,
  lexicon_export,
  lexicon_merge,
  history_add,
  history_list,
  dictation_owner_set,
  dictation_owner_get,
  account_purge,
  history_clear,
  history_prune_older_than,
  note_save,
  recording_checkpoint,
  note_get,
  note_list,
  note_search,
  note_delete,
  note_pending,
  note_mark_synced,
  note_mark_local_only,
  note_audio_pending,
  note_audio_uploaded,
  note_merge,
  note_resolve_conflict,
  note_conflicts,
  note_conflict_copy,
  note_cursor,
  note_set_cursor,
  vault_consent_get,
  vault_consent_set,
  lexicon_consent_get,
  lexicon_consent_set,
  lexicon_claim,
  model_list,
  device_id_claim
};

inline constexpr std::size_t kOpCount = 71;

// Specialised per enumeration: `cases`, the cases in declaration order with their words.
template <class E>
struct RawValues;

template <>
struct RawValues<Op> {
  static constexpr std::array<std::pair<Op, std::string_view>, kOpCount> cases = {{
      {Op::recording_local_status, "recording_local_status"},
      {Op::recording_local_resume, "recording_local_resume"},
      {Op::recording_local_cancel, "recording_local_cancel"},
      {Op::recording_local_checkpoint, "recording_local_checkpoint"},
      {Op::recording_local_transcript_get, "recording_local_transcript_get"},
      {Op::recording_local_speaker_status, "recording_local_speaker_status"},
      {Op::recording_local_diarization_apply, "recording_local_diarization_apply"},
      {Op::recording_local_summary_apply, "recording_local_summary_apply"},
      {Op::knowledge_get, "knowledge_get"},
      {Op::knowledge_patch, "knowledge_patch"},
      {Op::knowledge_exists, "knowledge_exists"},
      {Op::knowledge_query, "knowledge_query"},
      {Op::knowledge_entity_list, "knowledge_entity_list"},
      {Op::knowledge_entity_upsert, "knowledge_entity_upsert"},
      {Op::knowledge_entity_archive, "knowledge_entity_archive"},
      {Op::knowledge_field_list, "knowledge_field_list"},
      {Op::knowledge_field_upsert, "knowledge_field_upsert"},
      {Op::knowledge_field_archive, "knowledge_field_archive"},
      {Op::knowledge_view_list, "knowledge_view_list"},
      {Op::knowledge_view_selection_get, "knowledge_view_selection_get"},
      {Op::knowledge_view_selection_set, "knowledge_view_selection_set"},
      {Op::knowledge_view_upsert, "knowledge_view_upsert"},
      {Op::knowledge_view_delete, "knowledge_view_delete"},
      {Op::schema_version, "schema_version"},
      {Op::settings_get_all, "settings_get_all"},
      {Op::settings_set, "settings_set"},
      {Op::first_run_hotkey, "first_run_hotkey"},
      {Op::dict_add, "dict_add"},
      {Op::correction_learn, "correction_learn"},
      {Op::dict_candidates, "dict_candidates"},
      {Op::dict_list, "dict_list"},
      {Op::backup_export, "backup_export"},
      {Op::backup_import, "backup_import"},
      {Op::dict_remove, "dict_remove"},
      {Op::snippet_add, "snippet_add"},
      {Op::snippet_list, "snippet_list"},
      {Op::snippet_remove, "snippet_remove"},
      {Op::snippet_record_fire, "snippet_record_fire"},
      {Op::lexicon_export, "lexicon_export"},
      {Op::lexicon_merge, "lexicon_merge"},
      {Op::history_add, "history_add"},
      {Op::history_list, "history_list"},
      {Op::dictation_owner_set, "dictation_owner_set"},
      {Op::dictation_owner_get, "dictation_owner_get"},
      {Op::account_purge, "account_purge"},
      {Op::history_clear, "history_clear"},
      {Op::history_prune_older_than, "history_prune_older_than"},
      {Op::note_save, "note_save"},
      {Op::recording_checkpoint, "recording_checkpoint"},
      {Op::note_get, "note_get"},
      {Op::note_list, "note_list"},
      {Op::note_search, "note_search"},
      {Op::note_delete, "note_delete"},
      {Op::note_pending, "note_pending"},
      {Op::note_mark_synced, "note_mark_synced"},
      {Op::note_mark_local_only, "note_mark_local_only"},
      {Op::note_audio_pending, "note_audio_pending"},
      {Op::note_audio_uploaded, "note_audio_uploaded"},
      {Op::note_merge, "note_merge"},
      {Op::note_resolve_conflict, "note_resolve_conflict"},
      {Op::note_conflicts, "note_conflicts"},
      {Op::note_conflict_copy, "note_conflict_copy"},
      {Op::note_cursor, "note_cursor"},
      {Op::note_set_cursor, "note_set_cursor"},
      {Op::vault_consent_get, "vault_consent_get"},
      {Op::vault_consent_set, "vault_consent_set"},
      {Op::lexicon_consent_get, "lexicon_consent_get"},
      {Op::lexicon_consent_set, "lexicon_consent_set"},
      {Op::lexicon_claim, "lexicon_claim"},
      {Op::model_list, "model_list"},
      {Op::device_id_claim, "device_id_claim"},
  }};
};

// The "op" word of an operation.
constexpr std::string_view op_name(Op op) {
  for (const auto& [value, name] : RawValues<Op>::cases) {
    if (value == op) return name;
  }
  return {};
}

// Exact, case-sensitive match; anything else gives nothing.
constexpr std::optional<Op> op_from_name(std::string_view name) {
  for (const auto& [value, text] : RawValues<Op>::cases) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// Every "op" word in declaration order.
const std::vector<std::string_view>& op_names();

}  // namespace quendrile::wire
