// The application's store for the application state: the typed store facade of the native
// bridge, its readiness plan answer decoded into the plan record.
#pragma once

#include "interface/state/store_api.h"
#include "interface/native/store_facade.h"

namespace quendrile::core {

// The state calls the store through StoreApi, and this class binds that interface to the native
// facade. The asynchronous calls take their texts and lists by value, because a suspended task can
// outlive the caller's arguments.
class NativeStoreApi final : public StoreApi {
 public:
  // The facade must outlive this object.
  explicit NativeStoreApi(native::NativeQuendrileApi& api) : api_(api) {}

  QCoro::Task<native::AppSettings> loadSettings() override;
  QCoro::Task<void> setSetting(std::string key, std::string value) override;
  // An absent fnReachesApps is distinct from false, so an unknown answer can be passed on as such.
  // The result is optional as well, and callers must handle getting no hotkey back.
  QCoro::Task<std::optional<std::string>> resolveFirstRunHotkey(std::optional<bool> fnReachesApps,
                                                                bool globeSwitchesInputSource,
                                                                std::int64_t inputSources) override;
  // This and onboardingPlan() return plain values and not tasks: the caller has the answer on
  // return, so the arguments can be taken by reference.
  native::HotkeyCheck checkHotkey(const std::string& hotkey) override;
  native::OnboardingPlan onboardingPlan(const native::Capabilities& capabilities,
                                        const std::string& locale) override;
  QCoro::Task<std::vector<native::DictionaryEntry>> listTerms(std::string lang) override;
  QCoro::Task<std::vector<native::SnippetEntry>> listSnippets(std::string lang) override;
  QCoro::Task<std::vector<native::HistoryEntry>> listHistory(std::int64_t limit) override;
  QCoro::Task<void> pruneHistory(std::int64_t cutoff) override;
  QCoro::Task<void> addHistory(std::string text, std::string lang, std::string mode,
                               std::string account, std::optional<std::string> raw) override;
  QCoro::Task<void> clearHistory() override;
  QCoro::Task<void> recordSnippetFire(std::vector<std::int64_t> ids) override;
  QCoro::Task<std::vector<native::LearnedCorrection>> learnCorrection(std::string lang,
                                                                      std::string before,
                                                                      std::string after) override;
  // The reading and the replaced text are independent of each other; either can be absent, which
  // differs from passing empty text.
  QCoro::Task<void> addTerm(std::string lang, std::string term, std::optional<std::string> reading,
                            std::optional<std::string> replaces) override;
  QCoro::Task<void> removeTerm(std::int64_t id) override;
  QCoro::Task<void> addSnippet(std::string lang, std::string trigger, std::string body) override;
  QCoro::Task<void> removeSnippet(std::int64_t id) override;
  QCoro::Task<std::vector<std::string>> dictionaryCandidates(
      std::vector<std::string> titles) override;
  QCoro::Task<std::string> exportBackup() override;
  QCoro::Task<native::BackupImport> importBackup(std::string json) override;

 private:
  // Held by reference and not owned: destroying this object leaves the facade alone. The reference
  // cannot be pointed at another facade later.
  native::NativeQuendrileApi& api_;
};

}  // namespace quendrile::core
