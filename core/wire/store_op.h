// A parsed store request: the operation its "op" member names and that operation's members.
// StoreOp::from_json reads one request text by the envelope rules; the dispatcher runs it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/json/json.h"
#include "core/wire/catalogue_requests.h"
#include "core/wire/dictionary_requests.h"
#include "core/wire/history_requests.h"
#include "core/wire/knowledge_requests.h"
#include "core/wire/note_requests.h"
#include "core/wire/op.h"
#include "core/wire/recording_requests.h"
#include "core/wire/sync_requests.h"

namespace quendrile::wire {

// The members of an operation that has none (any members sent are ignored).
struct NoMembers {
  friend bool operator==(const NoMembers&, const NoMembers&) = default;
};

// One alternative per operation that has members, in the operations' declaration order.
using Request = std::variant<
    NoMembers, RecordingLocalStatus, RecordingLocalResume, RecordingLocalCancel,
    RecordingLocalCheckpoint, RecordingLocalTranscriptGet, RecordingLocalSpeakerStatus,
    RecordingLocalDiarizationApply, RecordingLocalSummaryApply, KnowledgeGet, KnowledgePatch,
    KnowledgeExists, KnowledgeQuery, KnowledgeEntityList, KnowledgeEntityUpsert,
    KnowledgeEntityArchive, KnowledgeFieldList, KnowledgeFieldUpsert, KnowledgeFieldArchive,
    KnowledgeViewList, KnowledgeViewSelectionGet, KnowledgeViewSelectionSet, KnowledgeViewUpsert,
    KnowledgeViewDelete, SettingsSet, FirstRunHotkey, DictAdd, CorrectionLearn, DictCandidates,
    DictList, BackupExport, BackupImport, DictRemove, SnippetAdd, SnippetList, SnippetRemove,
    SnippetRecordFire, LexiconMerge, HistoryAdd, HistoryList, DictationOwnerSet, AccountPurge,
    HistoryPruneOlderThan, NoteSave, RecordingCheckpoint, NoteGet, NoteList, NoteSearch, NoteDelete,
    NotePending, NoteMarkSynced, NoteMarkLocalOnly, NoteAudioPending, NoteAudioUploaded, NoteMerge,
    NoteResolveConflict, NoteConflictCopy, NoteCursor, NoteSetCursor, VaultConsentGet,
    VaultConsentSet, LexiconConsentGet, LexiconConsentSet, LexiconClaim, DeviceIdClaim>;

struct StoreOp {
  Op op = Op::schema_version;
  Request request;

  // Reads one request text. Throws json::Error: positioned for the envelope and for JSON
  // syntax, unpositioned for the operation's members.
  static StoreOp from_json(std::string_view text);

  // The request as compact text: "op" first, then the members in declaration order (absent
  // optional members left out).
  std::string to_json() const;
};

// The failure text of a request that does not parse: "invalid store request: {detail}".
std::string invalid_store_request(const json::Error& error);

}  // namespace quendrile::wire
