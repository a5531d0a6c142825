// The account family: dictation history (each entry written together with its dictation
// note), the dictation owner, the device id, note-sync consent and the purge of one account.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/knowledge/account.h"
#include "core/note/dictation_ids.h"
#include "core/note/note.h"
#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/answers.h"
#include "core/wire/history_requests.h"
#include "core/wire/sync_requests.h"

namespace quendrile::store_bridge {
namespace {

// "dev-" and 24 lower-case hexadecimal digits, the form the store gives its own device ids.
bool is_device_id(std::string_view candidate) {
  constexpr std::string_view kPrefix = "dev-";
  // A valid id is exactly 28 bytes long: 4 for the prefix and 24 digits. With the length settled
  // here, the loop below has exactly 24 characters to judge.
  if (candidate.size() != kPrefix.size() + 24 || !candidate.starts_with(kPrefix)) return false;
  for (char c : candidate.substr(kPrefix.size())) {
    // Upper-case digits fail: "dev-" with 24 times "a" passes, with 24 times "A" it does not.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The note's id is derived from the device id and the history row's id, so both must exist before
// this is called. The text goes in twice, as the note's text and as its single transcript segment.
// request.raw is not copied here; it stays with the history entry.
note::Note dictation_note(std::string_view device_id, std::int64_t history_id,
                          const wire::HistoryAdd& request) {
  note::Note note;
  note.id = note::dictation_note_id(device_id, history_id);
  note.schema = 1;
  note.origin = note::Origin::Dictation;
  note.created_at = request.now;
  note.updated_at = request.now;
  note.text = request.text;
  note::Segment segment;
  segment.text = request.text;
  segment.lang = request.lang;
  note.transcript.push_back(std::move(segment));
  note.fields.emplace("mode", json::Tree(request.mode));
  return note;
}

// The entry and its note are written in the request's one transaction, so a failed note save
// takes the entry back with it. The owner is read before anything is written.
json::Tree handle(storage::Store& store, const wire::HistoryAdd& request) {
  std::optional<std::string> owner;
  // The stored owner counts when the request names no account. With account "a" and stored owner
  // "b", the note is saved for "a" and the owner is not read; with neither, it becomes a local
  // note.
  if (!request.account) owner = store.dictation_owner();
  const std::string device_id = store.ensure_device_id();
  std::optional<std::string_view> raw;
  if (request.raw) raw = *request.raw;
  // The insert has to precede the building of the note, because the row id it returns goes into
  // the note's id.
  const std::int64_t id =
      store.add_history_with_raw(request.text, raw, request.lang, request.mode, request.now);
  const note::Note note = dictation_note(device_id, id, request);
  if (request.account) {
    store.save_account_note(note, *request.account);
  } else if (owner) {
    store.save_dictation_note(note, *owner);
  } else {
    store.save_local_note(note);
  }
  return wire::answer::history_added(id, note.id);
}

// The limit is handed on unchecked, so its meaning for zero or negative values is the store's.
json::Tree handle(storage::Store& store, const wire::HistoryList& request) {
  std::vector<wire::HistoryEntryOut> rows;
  for (const storage::HistoryEntry& row : store.list_history(request.limit)) {
    rows.push_back(wire::HistoryEntryOut::from(row));
  }
  return wire::answer::entries(rows);
}

json::Tree handle(storage::Store& store, const wire::DictationOwnerSet& request) {
  // A null account is valid and reaches the store as "no owner"; the usability check applies to a
  // given account alone.
  if (request.account && !knowledge::is_usable_account(*request.account)) {
    throw Refusal{"dictation owner must be null or a non-empty account id (≤256 bytes)"};
  }
  std::optional<std::string_view> account;
  if (request.account) account = *request.account;
  store.set_dictation_owner(account);
  // The owner is read back after the write, so the answer shows what the store holds rather than
  // an echo of the request.
  return wire::answer::dictation_owner(store.dictation_owner());
}

json::Tree handle(storage::Store& store, const wire::DeviceIdClaim& request) {
  // The form is checked before the store is called, so a malformed candidate ends as a Refusal
  // without a claim being tried.
  if (!is_device_id(request.candidate)) {
    throw Refusal{"device id " + json::describe::quoted(request.candidate) +
                  " is not \"dev-\" followed by 24 lower-case hexadecimal digits"};
  }
  // The answer carries the id the claim returned, which callers should use instead of assuming
  // their candidate.
  return wire::answer::device_id(store.claim_device_id(request.candidate));
}

json::Tree handle(storage::Store& store, const wire::AccountPurge& request) {
  // Checked ahead of the purge, so a refused request deletes nothing.
  if (!knowledge::is_usable_account(request.account)) {
    throw Refusal{"account purge needs a non-empty account id (≤256 bytes)"};
  }
  const storage::PurgeReport report = store.purge_account(request.account, request.lexicon);
  // The report is passed by position: notes, history, lexicon, then the owner flag. A reordering
  // of either struct would have to be matched here.
  return wire::answer::purged({report.notes, report.history, report.lexicon, report.owner_cleared});
}

json::Tree handle(storage::Store& store, const wire::VaultConsentSet& request) {
  store.set_vault_consent(request.account, request.enabled);
  return wire::answer::consent(store.vault_consent(request.account));
}

Answer handle(storage::Store& store, const wire::HistoryClear&) {
  return wire::answer::deleted_count(static_cast<std::uint64_t>(store.clear_history()));
}

Answer handle(storage::Store& store, const wire::HistoryCount&) {
  return wire::answer::history_count(static_cast<std::uint64_t>(store.history_count()));
}

// The cutoff comes from the request; no clock is read here.
Answer handle(storage::Store& store, const wire::HistoryPruneOlderThan& request) {
  return wire::answer::deleted_count(
      static_cast<std::uint64_t>(store.prune_history_older_than(request.cutoff)));
}

Answer handle(storage::Store& store, const wire::DictationOwnerGet&) {
  return wire::answer::dictation_owner(store.dictation_owner());
}

Answer handle(storage::Store& store, const wire::VaultConsentGet& request) {
  return wire::answer::consent(store.vault_consent(request.account));
}

}  // namespace

// Overload resolution on the record type picks the handler. Some return a json::Tree and others an
// Answer; visit_family's return type turns both into an Answer.
Answer run_account_op(storage::Store& store, const wire::StoreOp& op) {
  return visit_family<wire::Family::account>(
      op, [&store](const auto& request) { return handle(store, request); });
}

}  // namespace quendrile::store_bridge
