// The interface's one typed door into the core: store operations through the store worker
// as coroutines, and the shortcut check, readiness plan, settings load and error texts as
// synchronous calls on the interface thread. It is the application's StoreApi and SyncStore.
#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/core_bindings.h"
#include "interface/native/onboarding_plan.h"
#include "interface/native/store_api.h"
#include "interface/native/store_records.h"
#include "interface/native/store_request.h"
#include "interface/native/store_worker.h"
#include "interface/native/sync_store.h"
#include "platform/channel/value.h"

namespace quendrile::native {

class NativeQuendrileApi final : public StoreApi, public SyncStore {
 public:
  // Microseconds since the Unix epoch; the wall clock unless a test gives its own.
  using Clock = std::function<std::int64_t()>;

  // Binds the core's functions (the running process's own without a library path) and
  // starts the store worker on the database. CoreException: "invalid local database path"
  // for an empty path or one holding a NUL, "the native database library could not be
  // opened", or the worker's start-up text.
  static QCoro::Task<std::unique_ptr<NativeQuendrileApi>> open(
      std::string databasePath, std::optional<std::string> libraryPath = std::nullopt,
      Clock clock = {});

  // Closes the store worker; a second call answers the same future.
  QFuture<void> dispose();

  // Synchronous core calls; CoreException with the core's text, or "the core could not
  // complete " and what was being done.
  HotkeyCheck checkHotkey(const std::string& hotkey) override;
  OnboardingPlan onboardingPlan(const Capabilities& capabilities,
                                const std::string& locale) override;
  CoreError errorInfo(const std::string& code, const std::string& locale);

  // Any store request, answered by its decoded object or its text.
  QCoro::Task<channel::Value::Map> exec(StoreRequest request);
  QCoro::Task<std::string> execRaw(StoreRequest request);

  // Settings, first run and backup.
  QCoro::Task<AppSettings> loadSettings() override;
  QCoro::Task<void> setSetting(std::string key, std::string value) override;
  // fnReachesApps: nullopt when the keyboard probe could not tell.
  QCoro::Task<std::optional<std::string>> resolveFirstRunHotkey(std::optional<bool> fnReachesApps,
                                                                bool globeSwitchesInputSource,
                                                                std::int64_t inputSources) override;
  QCoro::Task<std::string> exportBackup() override;
  QCoro::Task<BackupImport> importBackup(std::string json) override;

  // History.
  QCoro::Task<std::vector<HistoryEntry>> listHistory(std::int64_t limit = 50) override;
  QCoro::Task<void> addHistory(std::string text, std::string lang, std::string mode,
                               std::optional<std::string> account,
                               std::optional<std::string> raw = std::nullopt) override;
  QCoro::Task<void> clearHistory() override;
  QCoro::Task<void> pruneHistory(std::int64_t cutoff) override;
  QCoro::Task<std::int64_t> historyCount() override;

  // Dictionary, corrections, snippets and the lexicon's consent and claim.
  QCoro::Task<std::vector<DictionaryEntry>> listTerms(std::string lang) override;
  QCoro::Task<void> addTerm(std::string lang, std::string term, std::optional<std::string> reading,
                            std::optional<std::string> replaces) override;
  QCoro::Task<void> removeTerm(std::int64_t id) override;
  QCoro::Task<std::vector<std::string>> dictionaryCandidates(
      std::vector<std::string> titles) override;
  QCoro::Task<std::vector<LearnedCorrection>> learnCorrection(std::string lang, std::string before,
                                                              std::string after) override;
  QCoro::Task<std::vector<SnippetEntry>> listSnippets(std::string lang) override;
  QCoro::Task<void> addSnippet(std::string lang, std::string trigger, std::string body) override;
  QCoro::Task<void> removeSnippet(std::int64_t id) override;
  QCoro::Task<void> recordSnippetFire(std::vector<std::int64_t> ids) override;
  QCoro::Task<bool> claimLexicon(std::string account) override;
  QCoro::Task<bool> lexiconConsent(std::string account) override;
  QCoro::Task<void> setLexiconConsent(std::string account, bool enabled) override;
  QCoro::Task<bool> vaultConsent(std::string account) override;
  QCoro::Task<void> setVaultConsent(std::string account, bool enabled) override;

  QCoro::Task<channel::Value::Map> lexiconExport() override;
  QCoro::Task<LexiconMergeReport> lexiconMerge(channel::Value::Map remote) override;

  // Notes and their synchronisation.
  QCoro::Task<std::vector<NoteSummary>> listNotes(std::int64_t fadeDays,
                                                  std::int64_t nowMilliseconds) override;
  QCoro::Task<std::optional<channel::Value::Map>> getNote(std::string id) override;
  QCoro::Task<std::string> saveNote(channel::Value::Map note,
                                    std::optional<std::string> account = std::nullopt) override;
  QCoro::Task<std::string> saveLocalNote(channel::Value::Map note) override;
  QCoro::Task<bool> deleteNote(std::string id) override;
  // A meeting recording's note with every row that belongs to it; whether the note was deleted.
  QCoro::Task<bool> deleteRecordingNote(std::string id);
  QCoro::Task<bool> resolveNoteConflict(std::string id, bool keepMine) override;
  QCoro::Task<std::string> mergeRemoteNote(channel::Value::Map remote, std::int64_t rev,
                                           std::optional<std::string> account) override;
  QCoro::Task<std::int64_t> syncCursor(std::optional<std::string> account) override;
  QCoro::Task<void> setSyncCursor(std::int64_t pulledUntil,
                                  std::optional<std::string> account) override;
  QCoro::Task<bool> markNoteSynced(std::string id, std::int64_t updatedAt, std::int64_t rev,
                                   std::optional<std::string> account) override;
  QCoro::Task<std::vector<std::string>> pendingNoteIds(std::optional<std::string> account) override;

  // Knowledge requests and on-device recording requests, answered unchanged. The second
  // refuses (ArgumentError "local_recording_operation") any op not starting
  // "recording_local_", before anything is sent.
  QCoro::Task<channel::Value::Map> knowledge(StoreRequest request) override;
  QCoro::Task<channel::Value::Map> localRecordingOperation(StoreRequest request);

  // The clock's time in whole Unix seconds, as every "now" in seconds carries it.
  std::int64_t now() const;

 private:
  NativeQuendrileApi(QuendrileBindings bindings, std::unique_ptr<NativeStoreWorker> worker,
                     Clock clock);
  // One synchronous call: the answer object, or a CoreException with the core's text or "the
  // core could not complete " and `description`.
  channel::Value::Map callCore(
      std::optional<QString> (QuendrileBindings::*function)(const QString&),
      const StoreRequest& request, const char* description);

  QuendrileBindings bindings_;
  std::unique_ptr<NativeStoreWorker> worker_;
  Clock clock_;
};

}  // namespace quendrile::native
