#include "core/wire/store_op.h"

#include <type_traits>
#include <utility>

namespace quendrile::wire {

const std::vector<std::string_view>& op_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    out.reserve(kOpCount);
    for (const auto& [op, name] : names::entries<Op>) out.push_back(name);
    return out;
  }();
  return names;
}

namespace {

template <class T>
Request read(json::Held&& members) {
  return json::from_held<T>(std::move(members));
}

Request members_of(Op op, json::Held&& members) {
  switch (op) {
    case Op::schema_version:
    case Op::settings_get_all:
    case Op::lexicon_export:
    case Op::dictation_owner_get:
    case Op::history_clear:
    case Op::note_conflicts:
    case Op::model_list:
      return NoMembers{};
    case Op::recording_local_status:
      return read<RecordingLocalStatus>(std::move(members));
    case Op::recording_local_resume:
      return read<RecordingLocalResume>(std::move(members));
    case Op::recording_local_cancel:
      return read<RecordingLocalCancel>(std::move(members));
    case Op::recording_local_checkpoint:
      return read<RecordingLocalCheckpoint>(std::move(members));
    case Op::recording_local_transcript_get:
      return read<RecordingLocalTranscriptGet>(std::move(members));
    case Op::recording_local_speaker_status:
      return read<RecordingLocalSpeakerStatus>(std::move(members));
    case Op::recording_local_diarization_apply:
      return read<RecordingLocalDiarizationApply>(std::move(members));
    case Op::recording_local_summary_apply:
      return read<RecordingLocalSummaryApply>(std::move(members));
    case Op::knowledge_get:
      return read<KnowledgeGet>(std::move(members));
    case Op::knowledge_patch:
      return read<KnowledgePatch>(std::move(members));
    case Op::knowledge_exists:
      return read<KnowledgeExists>(std::move(members));
    case Op::knowledge_query:
      return read<KnowledgeQuery>(std::move(members));
    case Op::knowledge_entity_list:
      return read<KnowledgeEntityList>(std::move(members));
    case Op::knowledge_entity_upsert:
      return read<KnowledgeEntityUpsert>(std::move(members));
    case Op::knowledge_entity_archive:
      return read<KnowledgeEntityArchive>(std::move(members));
    case Op::knowledge_field_list:
      return read<KnowledgeFieldList>(std::move(members));
    case Op::knowledge_field_upsert:
      return read<KnowledgeFieldUpsert>(std::move(members));
    case Op::knowledge_field_archive:
      return read<KnowledgeFieldArchive>(std::move(members));
    case Op::knowledge_view_list:
      return read<KnowledgeViewList>(std::move(members));
    case Op::knowledge_view_selection_get:
      return read<KnowledgeViewSelectionGet>(std::move(members));
    case Op::knowledge_view_selection_set:
      return read<KnowledgeViewSelectionSet>(std::move(members));
    case Op::knowledge_view_upsert:
      return read<KnowledgeViewUpsert>(std::move(members));
    case Op::knowledge_view_delete:
      return read<KnowledgeViewDelete>(std::move(members));
    case Op::settings_set:
      return read<SettingsSet>(std::move(members));
    case Op::first_run_hotkey:
      return read<FirstRunHotkey>(std::move(members));
    case Op::dict_add:
      return read<DictAdd>(std::move(members));
    case Op::correction_learn:
      return read<CorrectionLearn>(std::move(members));
    case Op::dict_candidates:
      return read<DictCandidates>(std::move(members));
    case Op::dict_list:
      return read<DictList>(std::move(members));
    case Op::backup_export:
      return read<BackupExport>(std::move(members));
    case Op::backup_import:
      return read<BackupImport>(std::move(members));
    case Op::dict_remove:
      return read<DictRemove>(std::move(members));
    case Op::snippet_add:
      return read<SnippetAdd>(std::move(members));
    case Op::snippet_list:
      return read<SnippetList>(std::move(members));
    case Op::snippet_remove:
      return read<SnippetRemove>(std::move(members));
    case Op::snippet_record_fire:
      return read<SnippetRecordFire>(std::move(members));
    case Op::lexicon_merge:
      return read<LexiconMerge>(std::move(members));
    case Op::history_add:
      return read<HistoryAdd>(std::move(members));
    case Op::history_list:
      return read<HistoryList>(std::move(members));
    case Op::dictation_owner_set:
      return read<DictationOwnerSet>(std::move(members));
    case Op::account_purge:
      return read<AccountPurge>(std::move(members));
    case Op::history_prune_older_than:
      return read<HistoryPruneOlderThan>(std::move(members));
    case Op::note_save:
      return read<NoteSave>(std::move(members));
    case Op::recording_checkpoint:
      return read<RecordingCheckpoint>(std::move(members));
    case Op::note_get:
      return read<NoteGet>(std::move(members));
    case Op::note_list:
      return read<NoteList>(std::move(members));
    case Op::note_search:
      return read<NoteSearch>(std::move(members));
    case Op::note_delete:
      return read<NoteDelete>(std::move(members));
    case Op::note_pending:
      return read<NotePending>(std::move(members));
    case Op::note_mark_synced:
      return read<NoteMarkSynced>(std::move(members));
    case Op::note_mark_local_only:
      return read<NoteMarkLocalOnly>(std::move(members));
    case Op::note_audio_pending:
      return read<NoteAudioPending>(std::move(members));
    case Op::note_audio_uploaded:
      return read<NoteAudioUploaded>(std::move(members));
    case Op::note_merge:
      return read<NoteMerge>(std::move(members));
    case Op::note_resolve_conflict:
      return read<NoteResolveConflict>(std::move(members));
    case Op::note_conflict_copy:
      return read<NoteConflictCopy>(std::move(members));
    case Op::note_cursor:
      return read<NoteCursor>(std::move(members));
    case Op::note_set_cursor:
      return read<NoteSetCursor>(std::move(members));
    case Op::vault_consent_get:
      return read<VaultConsentGet>(std::move(members));
    case Op::vault_consent_set:
      return read<VaultConsentSet>(std::move(members));
    case Op::lexicon_consent_get:
      return read<LexiconConsentGet>(std::move(members));
    case Op::lexicon_consent_set:
      return read<LexiconConsentSet>(std::move(members));
    case Op::lexicon_claim:
      return read<LexiconClaim>(std::move(members));
    case Op::device_id_claim:
      return read<DeviceIdClaim>(std::move(members));
  }
  return NoMembers{};  // not reached: every operation is listed above
}

}  // namespace

StoreOp StoreOp::from_json(std::string_view text) {
  static const json::TaggedOptions options{"op", op_names(), "internally tagged enum StoreOp"};
  json::TextReader reader(text);
  json::Tagged tagged = json::read_tagged(reader, options);
  const Op op = names::entries<Op>[tagged.variant].first;
  StoreOp parsed{op, members_of(op, std::move(tagged.rest))};
  // As in any reading of a whole text, the members are read before what follows the value.
  reader.finish();
  return parsed;
}

std::string StoreOp::to_json() const {
  json::Writer w;
  w.begin_object().key("op").string(names::of(op));
  std::string members = std::visit(
      [&w](const auto& request) -> std::string {
        using T = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<T, NoMembers>) {
          return {};
        } else {
          return T::json_record().to_text(request);
        }
      },
      request);
  w.end_object();
  std::string text = w.take();
  // A record's text is an object: its members go in after "op".
  if (members.size() > 2) text.insert(text.size() - 1, "," + members.substr(1, members.size() - 2));
  return text;
}

std::string invalid_store_request(const json::Error& error) {
  return std::string("invalid store request: ") + error.what();
}

}  // namespace quendrile::wire
