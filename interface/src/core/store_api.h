// The store and core calls the application state makes, as one small interface: the typed
// store facade behind it in the application, a scripted store in tests.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/src/native/onboarding_plan.h"
#include "interface/src/native/store_records.h"

namespace quendrile::core {

// Every failure the core or the store reports is a native::CoreException with the text the
// user sees; anything else is a fault of the caller or of an answer's shape.
class StoreApi {
 public:
  virtual ~StoreApi() = default;

  // Settings, normalized by the core.
  virtual QCoro::Task<native::AppSettings> loadSettings() = 0;
  // One stored settings row, as text ("true"/"false" for flags).
  virtual QCoro::Task<void> setSetting(std::string key, std::string value) = 0;
  // The shortcut the store applied for a first run, if any.
  virtual QCoro::Task<std::optional<std::string>> resolveFirstRunHotkey(
      std::optional<bool> fnReachesApps, bool globeSwitchesInputSource,
      std::int64_t inputSources) = 0;

  // The core's shortcut check and readiness plan; both synchronous.
  virtual native::HotkeyCheck checkHotkey(const std::string& hotkey) = 0;
  virtual native::OnboardingPlan onboardingPlan(const native::Capabilities& capabilities,
                                                const std::string& locale) = 0;

  // Dictionary and snippets of one language ("*" for entries of every language).
  virtual QCoro::Task<std::vector<native::DictionaryEntry>> listTerms(std::string lang) = 0;
  virtual QCoro::Task<std::vector<native::SnippetEntry>> listSnippets(std::string lang) = 0;

  // Dictation history.
  virtual QCoro::Task<std::vector<native::HistoryEntry>> listHistory(std::int64_t limit) = 0;
  virtual QCoro::Task<void> pruneHistory(std::int64_t cutoff) = 0;

  // Settings backup: the file's text as the core wrote it, and an import of such a text.
  virtual QCoro::Task<std::string> exportBackup() = 0;
  virtual QCoro::Task<native::BackupImport> importBackup(std::string json) = 0;
};

}  // namespace quendrile::core
