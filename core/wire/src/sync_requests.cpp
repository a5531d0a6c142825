/*
 * Lays down the members of the consent, synchronisation and account requests, and builds their
 * answers. The record tables are built on first use and then shared, and they fix which members a
 * caller must send. The answer functions receive finished results and touch no storage; most wrap
 * one value under one key, while merges and purges report several values side by side.
 */
#include "core/wire/sync_requests.h"

#include "core/wire/src/records.h"

namespace quendrile::wire {

const json::Record<VaultConsentGet>& VaultConsentGet::json_record() {
  static const auto record = detail::request<VaultConsentGet>("VaultConsentGet")
                                 .required("account", &VaultConsentGet::account);
  return record;
}

// The field starts as false, but "enabled" is still required: leaving it out is an error and does
// not count as switching consent off.
const json::Record<VaultConsentSet>& VaultConsentSet::json_record() {
  static const auto record = detail::request<VaultConsentSet>("VaultConsentSet")
                                 .required("account", &VaultConsentSet::account)
                                 .required("enabled", &VaultConsentSet::enabled);
  return record;
}

const json::Record<NotePending>& NotePending::json_record() {
  static const auto record = detail::request<NotePending>("NotePending")
                                 .required("limit", &NotePending::limit)
                                 .optional("account", &NotePending::account);
  return record;
}

// The id, the update time and the revision must all be sent; only the account may be missing.
const json::Record<NoteMarkSynced>& NoteMarkSynced::json_record() {
  static const auto record = detail::request<NoteMarkSynced>("NoteMarkSynced")
                                 .required("id", &NoteMarkSynced::id)
                                 .required("updated_at", &NoteMarkSynced::updated_at)
                                 .required("rev", &NoteMarkSynced::rev)
                                 .optional("account", &NoteMarkSynced::account);
  return record;
}

// The one member is optional, so a request with nothing but "op" parses. Without an account the
// record's text is "{}", a case StoreOp::to_json has to handle.
const json::Record<NoteCursor>& NoteCursor::json_record() {
  static const auto record =
      detail::request<NoteCursor>("NoteCursor").optional("account", &NoteCursor::account);
  return record;
}

// "remote" must be present, but its shape is not checked at this point, so a value that is no note
// gets past parsing and is met only by the merge.
const json::Record<NoteMerge>& NoteMerge::json_record() {
  static const auto record = detail::request<NoteMerge>("NoteMerge")
                                 .required("remote", &NoteMerge::remote)
                                 .required("rev", &NoteMerge::rev)
                                 .optional("account", &NoteMerge::account);
  return record;
}

const json::Record<NoteSetCursor>& NoteSetCursor::json_record() {
  static const auto record = detail::request<NoteSetCursor>("NoteSetCursor")
                                 .required("pulled_until", &NoteSetCursor::pulled_until)
                                 .required("now", &NoteSetCursor::now)
                                 .optional("account", &NoteSetCursor::account);
  return record;
}

const json::Record<NoteAudioPending>& NoteAudioPending::json_record() {
  static const auto record = detail::request<NoteAudioPending>("NoteAudioPending")
                                 .required("limit", &NoteAudioPending::limit);
  return record;
}

// The note id and the index together name one audio entry, and neither has a fallback.
const json::Record<NoteAudioUploaded>& NoteAudioUploaded::json_record() {
  static const auto record = detail::request<NoteAudioUploaded>("NoteAudioUploaded")
                                 .required("note_id", &NoteAudioUploaded::note_id)
                                 .required("idx", &NoteAudioUploaded::idx);
  return record;
}

const json::Record<DictationOwnerSet>& DictationOwnerSet::json_record() {
  static const auto record = detail::request<DictationOwnerSet>("DictationOwnerSet")
                                 .optional("account", &DictationOwnerSet::account);
  return record;
}

// "lexicon" is required although its field starts as false, so the caller has to say either way
// whether the lexicon is included.
const json::Record<AccountPurge>& AccountPurge::json_record() {
  static const auto record = detail::request<AccountPurge>("AccountPurge")
                                 .required("account", &AccountPurge::account)
                                 .required("lexicon", &AccountPurge::lexicon);
  return record;
}

const json::Record<DeviceIdClaim>& DeviceIdClaim::json_record() {
  static const auto record = detail::request<DeviceIdClaim>("DeviceIdClaim")
                                 .required("candidate", &DeviceIdClaim::candidate);
  return record;
}

namespace answer {

json::Tree consent(bool enabled) { return detail::one("enabled", enabled); }

json::Tree pulled_until(std::int64_t cursor) { return detail::one("pulled_until", cursor); }

// The decision is written as its name from the names table, not as a number, so renaming a table
// entry changes the answer's text. It is reported also when `applied` is false.
json::Tree merged(MergeDecision decision, bool applied) {
  json::Tree tree = json::Tree::object();
  tree["applied"] = applied;
  tree["decision"] = names::of(decision);
  return tree;
}

json::Tree cursor_set() { return detail::one("ok", true); }

// Writes one object per chunk in the order given; no chunks gives {"chunks":[]}, not null.
json::Tree pending_chunks(const std::vector<PendingChunk>& chunks) {
  json::Tree list = json::Tree::array();
  for (const PendingChunk& c : chunks) {
    json::Tree tree = json::Tree::object();
    tree["note_id"] = c.note_id;
    tree["idx"] = c.idx;
    tree["key"] = c.key;
    tree["sha256"] = c.sha256;
    // Moved because each tree is built afresh in the loop and not used afterwards.
    list.push_back(std::move(tree));
  }
  return detail::one("chunks", std::move(list));
}

// The key stays when there is no owner: {"account":null}. An empty account text would be written
// as "", since only presence is tested.
json::Tree dictation_owner(const std::optional<std::string>& account) {
  return detail::one("account", account ? json::Tree(*account) : json::Tree(nullptr));
}

// The counts are written even when they are 0, so a purge that removed nothing still answers with
// all its keys.
json::Tree purged(const PurgeCounts& counts) {
  json::Tree tree = json::Tree::object();
  tree["notes"] = counts.notes;
  tree["history"] = counts.history;
  tree["lexicon"] = counts.lexicon;
  tree["owner_cleared"] = counts.owner_cleared;
  return tree;
}

// Copies the view into a string, so the tree does not depend on the caller's buffer.
json::Tree device_id(std::string_view id) { return detail::one("device_id", std::string(id)); }

}  // namespace answer

}  // namespace quendrile::wire
