// The store and core calls the application state makes, as one small interface: the typed
// store facade (store_facade.h) implements it in the application, a scripted store in tests.
// The knowledge request (knowledge_store.h) is part of it.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/knowledge_store.h"
#include "interface/native/onboarding_plan.h"
#include "interface/native/store_records.h"

namespace quendrile::native {

// Every failure the core or the store reports is a CoreException with the text the
// user sees; anything else is a fault of the caller or of an answer's shape.
class StoreApi : public KnowledgeStore {
 public:
  ~StoreApi() override = default;

  // Settings, normalized by the core.
  virtual QCoro::Task<AppSettings> loadSettings() = 0;
  // One stored settings row, as text ("true"/"false" for flags).
  virtual QCoro::Task<void> setSetting(std::string key, std::string value) = 0;
  // The shortcut the store applied for a first run, if any.
  virtual QCoro::Task<std::optional<std::string>> resolveFirstRunHotkey(
      std::optional<bool> fnReachesApps, bool globeSwitchesInputSource,
      std::int64_t inputSources) = 0;

  // The core's shortcut check and readiness plan; both synchronous.
  virtual HotkeyCheck checkHotkey(const std::string& hotkey) = 0;
  virtual OnboardingPlan onboardingPlan(const Capabilities& capabilities,
                                        const std::string& locale) = 0;

  // Dictionary and snippets of one language ("*" for entries of every language).
  virtual QCoro::Task<std::vector<DictionaryEntry>> listTerms(std::string lang) = 0;
  virtual QCoro::Task<std::vector<SnippetEntry>> listSnippets(std::string lang) = 0;

  // Dictation history.
  virtual QCoro::Task<std::vector<HistoryEntry>> listHistory(std::int64_t limit) = 0;
  virtual QCoro::Task<void> pruneHistory(std::int64_t cutoff) = 0;

  // A finished dictation for `account` (none for the device); "raw" only when given.
  virtual QCoro::Task<void> addHistory(std::string text, std::string lang, std::string mode,
                                       std::optional<std::string> account,
                                       std::optional<std::string> raw = std::nullopt) = 0;
  virtual QCoro::Task<void> clearHistory() = 0;
  // How many entries the store holds, beyond the newest that a list shows.
  virtual QCoro::Task<std::int64_t> historyCount() = 0;
  // Snippets that expanded just now; nothing is sent for an empty list.
  virtual QCoro::Task<void> recordSnippetFire(std::vector<std::int64_t> ids) = 0;
  // The pairs a correction taught the dictionary of `lang` ("*" for every language).
  virtual QCoro::Task<std::vector<LearnedCorrection>> learnCorrection(std::string lang,
                                                                      std::string before,
                                                                      std::string after) = 0;

  // Dictionary and snippet writes; the store keeps removal marks for synchronisation.
  virtual QCoro::Task<void> addTerm(std::string lang, std::string term,
                                    std::optional<std::string> reading,
                                    std::optional<std::string> replaces) = 0;
  virtual QCoro::Task<void> removeTerm(std::int64_t id) = 0;
  virtual QCoro::Task<void> addSnippet(std::string lang, std::string trigger, std::string body) = 0;
  virtual QCoro::Task<void> removeSnippet(std::int64_t id) = 0;
  // Words of meeting titles the dictionary could take.
  virtual QCoro::Task<std::vector<std::string>> dictionaryCandidates(
      std::vector<std::string> titles) = 0;

  // Settings backup: the file's text as the core wrote it, and an import of such a text.
  virtual QCoro::Task<std::string> exportBackup() = 0;
  virtual QCoro::Task<BackupImport> importBackup(std::string json) = 0;
};

}  // namespace quendrile::native
