// A parsed store request: the operation its "op" member names and that operation's members.
// StoreOp::from_json reads one request text by the envelope rules; the dispatcher runs it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/json/json.h"
#include "core/wire/note_requests.h"
#include "core/wire/op.h"
#include "core/wire/sync_requests.h"

namespace quendrile::wire {

// The members of an operation that has none (any members sent are ignored).
struct NoMembers {
  friend bool operator==(const NoMembers&, const NoMembers&) = default;
};

// The members of an operation whose member records are read by its own family (dictionary,
// snippets, lexicon, history, settings, backup, models, knowledge, on-device recording):
// held as sent, in document order with duplicates, only their JSON syntax tested.
struct HeldMembers {
  json::Held members;
};

using Request = std::variant<NoMembers, HeldMembers, NoteSave, NoteGet, NoteList, NoteSearch,
                             NoteDelete, NoteMarkLocalOnly, NoteConflictCopy, NoteResolveConflict,
                             RecordingCheckpoint, VaultConsentGet, VaultConsentSet, NotePending,
                             NoteMarkSynced, NoteCursor, NoteMerge, NoteSetCursor, NoteAudioPending,
                             NoteAudioUploaded, DictationOwnerSet, AccountPurge, DeviceIdClaim>;

struct StoreOp {
  Op op = Op::schema_version;
  Request request;

  // Reads one request text. Throws json::Error: positioned for the envelope and for JSON
  // syntax, unpositioned for the operation's members.
  static StoreOp from_json(std::string_view text);

  // The request as compact text: "op" first, then the members in declaration order (held
  // members as they were sent, absent optional members left out).
  std::string to_json() const;
};

// The failure text of a request that does not parse: "invalid store request: {detail}".
std::string invalid_store_request(const json::Error& error);

}  // namespace quendrile::wire
