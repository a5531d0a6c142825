/*
 * Passes the application's store calls on to the typed store facade in api_. The functions are not
 * coroutines themselves: each asynchronous one returns the facade's task directly, and the caller
 * awaits it. Strings taken by value are moved onward, so they are not copied again here.
 */
#include "interface/state/native_store_api.h"

namespace quendrile::core {

QCoro::Task<native::AppSettings> NativeStoreApi::loadSettings() { return api_.loadSettings(); }

QCoro::Task<void> NativeStoreApi::setSetting(std::string key, std::string value) {
  return api_.setSetting(std::move(key), std::move(value));
}

QCoro::Task<std::optional<std::string>> NativeStoreApi::resolveFirstRunHotkey(
    std::optional<bool> fnReachesApps, bool globeSwitchesInputSource, std::int64_t inputSources) {
  return api_.resolveFirstRunHotkey(fnReachesApps, globeSwitchesInputSource, inputSources);
}

// Answers directly instead of through a task, so callers use the result without awaiting.
native::HotkeyCheck NativeStoreApi::checkHotkey(const std::string& hotkey) {
  return api_.checkHotkey(hotkey);
}

// Also synchronous; the plan is computed from the capabilities passed in, so a caller needs a new
// call after they change.
native::OnboardingPlan NativeStoreApi::onboardingPlan(const native::Capabilities& capabilities,
                                                      const std::string& locale) {
  return api_.onboardingPlan(capabilities, locale);
}

QCoro::Task<std::vector<native::DictionaryEntry>> NativeStoreApi::listTerms(std::string lang) {
  return api_.listTerms(std::move(lang));
}

QCoro::Task<std::vector<native::SnippetEntry>> NativeStoreApi::listSnippets(std::string lang) {
  return api_.listSnippets(std::move(lang));
}

QCoro::Task<std::vector<native::HistoryEntry>> NativeStoreApi::listHistory(std::int64_t limit) {
  return api_.listHistory(limit);
}

QCoro::Task<void> NativeStoreApi::pruneHistory(std::int64_t cutoff) {
  return api_.pruneHistory(cutoff);
}

QCoro::Task<std::string> NativeStoreApi::exportBackup() { return api_.exportBackup(); }

QCoro::Task<native::BackupImport> NativeStoreApi::importBackup(std::string json) {
  return api_.importBackup(std::move(json));
}

}  // namespace quendrile::core
