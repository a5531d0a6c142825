// The store calls of the notes and of note and dictionary synchronisation, as one narrow
// interface beside StoreApi: the store facade (store_facade.h) implements both.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/store_records.h"
#include "platform/channel/value.h"

namespace quendrile::native {

// The store's answer to a dictionary merge: counts truncated to integers (0 when absent) and
// whether the merged dictionary should go back to the relay (true only for a boolean true).
struct LexiconMergeReport {
  std::int64_t termsTaken = 0;
  std::int64_t snippetsTaken = 0;
  std::int64_t rejected = 0;
  bool pushNeeded = false;
  static LexiconMergeReport fromMap(const channel::Value::Map& answer);
};

// Every failure the store reports is a CoreException with its text.
class SyncStore {
 public:
  virtual ~SyncStore() = default;

  // Notes: the list (note_list, at most 100), one note with its "server_rev", saves, soft
  // deletion and the resolution of a synchronisation conflict.
  virtual QCoro::Task<std::vector<NoteSummary>> listNotes(std::int64_t fadeDays,
                                                          std::int64_t nowMilliseconds) = 0;
  virtual QCoro::Task<std::optional<channel::Value::Map>> getNote(std::string id) = 0;
  // For `account` (none: a plain save, which keeps a local-only note local only).
  virtual QCoro::Task<std::string> saveNote(channel::Value::Map note,
                                            std::optional<std::string> account) = 0;
  virtual QCoro::Task<std::string> saveLocalNote(channel::Value::Map note) = 0;
  virtual QCoro::Task<bool> deleteNote(std::string id) = 0;
  virtual QCoro::Task<bool> resolveNoteConflict(std::string id, bool keepMine) = 0;

  // The note vault of an account: consent, pending notes (at most 50, oldest change first),
  // synced marks, the pull cursor and the merge of a pulled note (the store's decision).
  virtual QCoro::Task<bool> vaultConsent(std::string account) = 0;
  virtual QCoro::Task<void> setVaultConsent(std::string account, bool enabled) = 0;
  virtual QCoro::Task<std::vector<std::string>> pendingNoteIds(
      std::optional<std::string> account) = 0;
  virtual QCoro::Task<bool> markNoteSynced(std::string id, std::int64_t updatedAt, std::int64_t rev,
                                           std::optional<std::string> account) = 0;
  virtual QCoro::Task<std::int64_t> syncCursor(std::optional<std::string> account) = 0;
  virtual QCoro::Task<void> setSyncCursor(std::int64_t pulledUntil,
                                          std::optional<std::string> account) = 0;
  virtual QCoro::Task<std::string> mergeRemoteNote(channel::Value::Map remote, std::int64_t rev,
                                                   std::optional<std::string> account) = 0;

  // The dictionary of an account: consent, this device's claim (true: the account holds it),
  // the export of the whole dictionary and the merge of the relay's copy.
  virtual QCoro::Task<bool> lexiconConsent(std::string account) = 0;
  virtual QCoro::Task<void> setLexiconConsent(std::string account, bool enabled) = 0;
  virtual QCoro::Task<bool> claimLexicon(std::string account) = 0;
  virtual QCoro::Task<channel::Value::Map> lexiconExport() = 0;
  virtual QCoro::Task<LexiconMergeReport> lexiconMerge(channel::Value::Map remote) = 0;
};

}  // namespace quendrile::native
