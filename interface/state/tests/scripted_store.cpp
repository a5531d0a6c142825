/*
 * Answers settings, shortcut, readiness plan, list and backup requests from the store's public
 * members, and sends what needs the core's rules through its C exports as JSON text. Each
 * overridden method starts with request(), which logs a line and runs a due failure, so a request
 * that throws there leaves rows and recorded writes as they were. Settings take one path: rows
 * hold raw text, normalized() has the core read them, and loadSettings() adjusts that result last.
 * The coroutines here contain no co_await, so they run through without suspending.
 */
#include "interface/state/tests/scripted_store.h"

#include "core/ffi/quendrile.h"
#include "interface/native/core_exception.h"
#include "interface/native/json_values.h"
#include "interface/native/request_json.h"

namespace quendrile::ui::state::testing {

using channel::Value;

namespace {

// One call of a core export: the answer object, or CoreException with the core's text.
Value::Map callCore(char* (*function)(const char*), const Value& request) {
  const std::string text = native::toJsonText(request);
  char* answer = function(text.c_str());
  // A null answer is the core's refusal; the fixed text stands in when the core left no message.
  if (!answer) {
    const char* error = quendrile_last_error();
    throw native::CoreException(error ? error : "the core gave no answer");
  }
  // Decoding comes before the free because it reads the core's buffer.
  Value decoded = native::valueFromJsonText(answer);
  quendrile_string_free(answer);
  return decoded.asMap();
}

// The entries of a language, followed by those stored for every language ("*"), as the
// store lists them.
template <class Entry>
std::vector<Entry> withEveryLanguage(std::map<std::string, std::vector<Entry>>& stored,
                                     const std::string& lang) {
  // The index operator adds an empty list for an unknown language, which is why the map is taken
  // by non-const reference.
  std::vector<Entry> entries = stored[lang];
  // Asking for "*" itself must not append the shared entries a second time.
  if (lang != "*") {
    const auto& shared = stored["*"];
    entries.insert(entries.end(), shared.begin(), shared.end());
  }
  return entries;
}

}  // namespace

void ScriptedStore::failOn(const std::string& op, int nth, std::function<void()> fail) {
  // Scripting the same op again replaces its earlier failure and count.
  failures_[op] = Failure{nth, std::move(fail)};
}

void ScriptedStore::failWithCore(const std::string& op, int nth, const std::string& message) {
  failOn(op, nth, [message] { throw native::CoreException(message); });
}

void ScriptedStore::request(const std::string& op, const std::string& detail) {
  log_->lines.push_back("store:" + op + detail);
  const auto found = failures_.find(op);
  if (found == failures_.end()) return;
  // With nth 2 the first request lowers the count to 1 and passes, and the second lowers it to 0
  // and fails.
  if (--found->second.remaining > 0) return;
  // The action is moved out and its entry erased before it runs, so it fires once and may script
  // the same op again. An action that returns without throwing lets the request go on.
  auto fail = std::move(found->second.fail);
  failures_.erase(found);
  fail();
}

native::AppSettings ScriptedStore::normalized() const {
  Value::Map kv;
  for (const auto& [key, value] : rows) kv.emplace(key, value);
  return native::AppSettings::fromAnswer(callCore(
      quendrile_settings_load, Value::map({{"kv", Value(std::move(kv))}, {"platform", platform}})));
}

QCoro::Task<native::AppSettings> ScriptedStore::loadSettings() {
  request("settings_get_all");
  native::AppSettings settings = normalized();
  if (adjustSettings) adjustSettings(settings);
  co_return settings;
}

QCoro::Task<void> ScriptedStore::setSetting(std::string key, std::string value) {
  request("settings_set", " " + key);
  writes.emplace_back(key, value);
  // The raw value is kept; the core judges it only at the next load.
  rows[key] = value;
  co_return;
}

QCoro::Task<std::optional<std::string>> ScriptedStore::resolveFirstRunHotkey(
    std::optional<bool> fnReachesApps, bool globeSwitchesInputSource, std::int64_t inputSources) {
  request("first_run_hotkey");
  firstRunRequests.push_back({fnReachesApps, globeSwitchesInputSource, inputSources});
  // Without a scripted shortcut the rows stay as they are and the answer is empty.
  if (firstRunApplies) rows[std::string("hotkey")] = *firstRunApplies;
  std::optional<std::string> applied = firstRunApplies;
  co_return applied;
}

native::HotkeyCheck ScriptedStore::checkHotkey(const std::string& hotkey) {
  request("hotkey_check");
  return native::HotkeyCheck::fromAnswer(
      callCore(quendrile_hotkey_check, Value::map({{"hotkey", hotkey}, {"platform", platform}})));
}

native::OnboardingPlan ScriptedStore::onboardingPlan(const native::Capabilities& capabilities,
                                                     const std::string& locale) {
  request("onboarding_plan");
  native::StoreRequest plan = capabilities.toJson();
  plan.set("platform", platform);
  plan.set("locale", locale);
  Value::Map map;
  for (const auto& [key, value] : plan.members()) map.emplace(key, value);
  native::OnboardingPlan answer =
      native::OnboardingPlan::fromJson(Value(callCore(quendrile_onboarding_plan, Value(map))));
  if (adjustPlan) adjustPlan(answer);
  return answer;
}

QCoro::Task<std::vector<native::DictionaryEntry>> ScriptedStore::listTerms(std::string lang) {
  request("dict_list", " " + lang);
  std::vector<native::DictionaryEntry> entries = withEveryLanguage(terms, lang);
  co_return entries;
}

QCoro::Task<std::vector<native::SnippetEntry>> ScriptedStore::listSnippets(std::string lang) {
  request("snippet_list", " " + lang);
  std::vector<native::SnippetEntry> entries = withEveryLanguage(snippets, lang);
  co_return entries;
}

QCoro::Task<std::vector<native::HistoryEntry>> ScriptedStore::listHistory(std::int64_t limit) {
  request("history_list");
  // A limit of 50 over 3 entries copies 3. The front is the newest because addHistory() inserts
  // there.
  std::vector<native::HistoryEntry> newest(
      history.begin(), history.begin() + std::min<std::int64_t>(limit, history.size()));
  co_return newest;
}

QCoro::Task<void> ScriptedStore::pruneHistory(std::int64_t cutoff) {
  request("history_prune_older_than");
  // Only the cutoff is recorded; the history entries stay.
  prunes.push_back(cutoff);
  co_return;
}

QCoro::Task<std::string> ScriptedStore::exportBackup() {
  request("backup_export");
  std::string text = backupText;
  co_return text;
}

QCoro::Task<native::BackupImport> ScriptedStore::importBackup(std::string json) {
  request("backup_import");
  imports.push_back(json);
  // Imported rows overwrite equal keys and leave the others, without showing up in writes.
  for (const auto& [key, value] : importRows) rows[key] = value;
  native::BackupImport answer = importAnswer;
  co_return answer;
}

}  // namespace quendrile::ui::state::testing
