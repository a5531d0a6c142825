// The one table of store operations: one row per operation, in declaration order (the order in
// which a failure text lists them): its "op" word, the record of its members and its family.
// The Op enumeration and its names, the Request variant, the member reader and the family of
// each record are all derived from it; a row is the one place an operation is declared.
#pragma once

// X(word, Record, family)
#define QUENDRILE_STORE_OPERATIONS(X)                                             \
  X(recording_local_status, RecordingLocalStatus, recording)                      \
  X(recording_local_resume, RecordingLocalResume, recording)                      \
  X(recording_local_cancel, RecordingLocalCancel, recording)                      \
  X(recording_local_checkpoint, RecordingLocalCheckpoint, recording)              \
  X(recording_local_transcript_get, RecordingLocalTranscriptGet, recording)       \
  X(recording_local_speaker_status, RecordingLocalSpeakerStatus, recording)       \
  X(recording_local_diarization_apply, RecordingLocalDiarizationApply, recording) \
  X(recording_local_summary_apply, RecordingLocalSummaryApply, recording)         \
  X(knowledge_get, KnowledgeGet, knowledge)                                       \
  X(knowledge_patch, KnowledgePatch, knowledge)                                   \
  X(knowledge_exists, KnowledgeExists, knowledge)                                 \
  X(knowledge_query, KnowledgeQuery, knowledge)                                   \
  X(knowledge_entity_list, KnowledgeEntityList, knowledge)                        \
  X(knowledge_entity_upsert, KnowledgeEntityUpsert, knowledge)                    \
  X(knowledge_entity_archive, KnowledgeEntityArchive, knowledge)                  \
  X(knowledge_field_list, KnowledgeFieldList, knowledge)                          \
  X(knowledge_field_upsert, KnowledgeFieldUpsert, knowledge)                      \
  X(knowledge_field_archive, KnowledgeFieldArchive, knowledge)                    \
  X(knowledge_view_list, KnowledgeViewList, knowledge)                            \
  X(knowledge_view_selection_get, KnowledgeViewSelectionGet, knowledge)           \
  X(knowledge_view_selection_set, KnowledgeViewSelectionSet, knowledge)           \
  X(knowledge_view_upsert, KnowledgeViewUpsert, knowledge)                        \
  X(knowledge_view_delete, KnowledgeViewDelete, knowledge)                        \
  X(schema_version, SchemaVersion, settings)                                      \
  X(settings_get_all, SettingsGetAll, settings)                                   \
  X(settings_set, SettingsSet, settings)                                          \
  X(first_run_hotkey, FirstRunHotkey, settings)                                   \
  X(dict_add, DictAdd, dictionary)                                                \
  X(correction_learn, CorrectionLearn, dictionary)                                \
  X(dict_candidates, DictCandidates, dictionary)                                  \
  X(dict_list, DictList, dictionary)                                              \
  X(backup_export, BackupExport, settings)                                        \
  X(backup_import, BackupImport, settings)                                        \
  X(dict_remove, DictRemove, dictionary)                                          \
  X(snippet_add, SnippetAdd, dictionary)                                          \
  X(snippet_list, SnippetList, dictionary)                                        \
  X(snippet_remove, SnippetRemove, dictionary)                                    \
  X(snippet_record_fire, SnippetRecordFire, dictionary)                           \
  X(lexicon_export, LexiconExport, dictionary)                                    \
  X(lexicon_merge, LexiconMerge, dictionary)                                      \
  X(history_add, HistoryAdd, account)                                             \
  X(history_list, HistoryList, account)                                           \
  X(dictation_owner_set, DictationOwnerSet, account)                              \
  X(dictation_owner_get, DictationOwnerGet, account)                              \
  X(account_purge, AccountPurge, account)                                         \
  X(history_clear, HistoryClear, account)                                         \
  X(history_prune_older_than, HistoryPruneOlderThan, account)                     \
  X(note_save, NoteSave, note)                                                    \
  X(recording_checkpoint, RecordingCheckpoint, note)                              \
  X(note_get, NoteGet, note)                                                      \
  X(note_list, NoteList, note)                                                    \
  X(note_search, NoteSearch, note)                                                \
  X(note_delete, NoteDelete, note)                                                \
  X(recording_delete, RecordingDelete, note)                                      \
  X(note_pending, NotePending, note)                                              \
  X(note_mark_synced, NoteMarkSynced, note)                                       \
  X(note_mark_local_only, NoteMarkLocalOnly, note)                                \
  X(note_audio_pending, NoteAudioPending, note)                                   \
  X(note_audio_uploaded, NoteAudioUploaded, note)                                 \
  X(note_merge, NoteMerge, note)                                                  \
  X(note_resolve_conflict, NoteResolveConflict, note)                             \
  X(note_conflicts, NoteConflicts, note)                                          \
  X(note_conflict_copy, NoteConflictCopy, note)                                   \
  X(note_cursor, NoteCursor, note)                                                \
  X(note_set_cursor, NoteSetCursor, note)                                         \
  X(vault_consent_get, VaultConsentGet, account)                                  \
  X(vault_consent_set, VaultConsentSet, account)                                  \
  X(lexicon_consent_get, LexiconConsentGet, dictionary)                           \
  X(lexicon_consent_set, LexiconConsentSet, dictionary)                           \
  X(lexicon_claim, LexiconClaim, dictionary)                                      \
  X(model_list, ModelList, settings)                                              \
  X(device_id_claim, DeviceIdClaim, account)                                      \
  X(history_count, HistoryCount, account)
