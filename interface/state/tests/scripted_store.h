// A store for the application state's tests: settings rows, dictionary, snippets and history
// in memory, normalized and checked by the real core (settings load, shortcut check,
// readiness plan), with every request written to the shared call log and failures on cue.
// Knowledge requests run on the core's real store over a database in a temporary folder, and
// their answers can be held back and released in any order.
#pragma once

#include <QTemporaryDir>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/native/store_api.h"
#include "interface/state/tests/scripted_native.h"

namespace quendrile::ui::state::testing {

class ScriptedStore final : public native::StoreApi {
 public:
  explicit ScriptedStore(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  ~ScriptedStore() override;
  ScriptedStore(const ScriptedStore&) = delete;
  ScriptedStore& operator=(const ScriptedStore&) = delete;

  // Stored settings rows; what the core does not know or refuses falls back to its default.
  std::map<std::string, std::string> rows;
  std::map<std::string, std::vector<native::DictionaryEntry>> terms;
  std::map<std::string, std::vector<native::SnippetEntry>> snippets;
  std::vector<native::HistoryEntry> history;

  // What the requests left behind.
  std::vector<std::pair<std::string, std::string>> writes;  // settings_set, in order
  std::vector<std::int64_t> prunes;                         // history_prune_older_than cutoffs
  std::vector<std::string> imports;                         // backup_import texts
  struct FirstRunRequest {
    std::optional<bool> fnReachesApps;
    bool globeSwitchesInputSource = false;
    std::int64_t inputSources = 0;
  };
  std::vector<FirstRunRequest> firstRunRequests;

  // The shortcut a first_run_hotkey request applies (stored as "hotkey"), if any.
  std::optional<std::string> firstRunApplies;
  // What backup_export answers and what backup_import applies and answers.
  std::string backupText = R"({"format":"quendrile.backup","version":2})";
  std::map<std::string, std::string> importRows;
  native::BackupImport importAnswer;

  // History, correction, dictionary and snippet writes, in order. Added terms and snippets
  // join the lists with fresh ids; removals leave them; history_add puts the entry first.
  struct HistoryWrite {
    std::string text, lang, mode, account;
    std::optional<std::string> raw;
  };
  std::vector<HistoryWrite> historyWrites;
  int historyClears = 0;
  std::vector<std::vector<std::int64_t>> snippetFires;
  struct Correction {
    std::string lang, before, after;
  };
  std::vector<Correction> corrections;
  std::vector<native::LearnedCorrection> learnedAnswer;  // what correction_learn answers
  struct TermWrite {
    std::string lang, term;
    std::optional<std::string> reading, replaces;
  };
  std::vector<TermWrite> termWrites;
  struct SnippetWrite {
    std::string lang, trigger, body;
  };
  std::vector<SnippetWrite> snippetWrites;
  std::vector<std::int64_t> removedTerms, removedSnippets;
  std::vector<std::vector<std::string>> candidateRequests;
  std::vector<std::string> candidatesAnswer;  // what dict_candidates answers

  // The platform word the core is asked with: the screens' tests read the plans of the Part's
  // desktop; the galleries and this system's tests set "linux", the word the facade sends.
  std::string platform = "macos";

  // Changes the settings after the core normalized them (values the core never answers).
  std::function<void(native::AppSettings&)> adjustSettings;
  // Changes the plan after the core computed it (plans the core never answers for this
  // platform's capabilities, such as another platform's steps or a download's own progress).
  std::function<void(native::OnboardingPlan&)> adjustPlan;

  // The `nth` request of `op` from now on (1 for the next one) fails by `fail`.
  void failOn(const std::string& op, int nth, std::function<void()> fail);
  // The same with a CoreException carrying `message`.
  void failWithCore(const std::string& op, int nth, const std::string& message);
  void clearFailures() { failures_.clear(); }

  QCoro::Task<native::AppSettings> loadSettings() override;
  QCoro::Task<void> setSetting(std::string key, std::string value) override;
  QCoro::Task<std::optional<std::string>> resolveFirstRunHotkey(std::optional<bool> fnReachesApps,
                                                                bool globeSwitchesInputSource,
                                                                std::int64_t inputSources) override;
  native::HotkeyCheck checkHotkey(const std::string& hotkey) override;
  native::OnboardingPlan onboardingPlan(const native::Capabilities& capabilities,
                                        const std::string& locale) override;
  QCoro::Task<std::vector<native::DictionaryEntry>> listTerms(std::string lang) override;
  QCoro::Task<std::vector<native::SnippetEntry>> listSnippets(std::string lang) override;
  QCoro::Task<std::vector<native::HistoryEntry>> listHistory(std::int64_t limit) override;
  QCoro::Task<void> pruneHistory(std::int64_t cutoff) override;
  QCoro::Task<void> addHistory(std::string text, std::string lang, std::string mode,
                               std::optional<std::string> account,
                               std::optional<std::string> raw) override;
  QCoro::Task<void> clearHistory() override;
  QCoro::Task<void> recordSnippetFire(std::vector<std::int64_t> ids) override;
  QCoro::Task<std::vector<native::LearnedCorrection>> learnCorrection(std::string lang,
                                                                      std::string before,
                                                                      std::string after) override;
  QCoro::Task<void> addTerm(std::string lang, std::string term, std::optional<std::string> reading,
                            std::optional<std::string> replaces) override;
  QCoro::Task<void> removeTerm(std::int64_t id) override;
  QCoro::Task<void> addSnippet(std::string lang, std::string trigger, std::string body) override;
  QCoro::Task<void> removeSnippet(std::int64_t id) override;
  QCoro::Task<std::vector<std::string>> dictionaryCandidates(
      std::vector<std::string> titles) override;
  QCoro::Task<std::string> exportBackup() override;
  QCoro::Task<native::BackupImport> importBackup(std::string json) override;

  // history_count answers the entries of `history` and `historyBeyondList` more (the rows a
  // big store keeps beyond any list).
  QCoro::Task<std::int64_t> historyCount() override;
  std::int64_t historyBeyondList = 0;

  // The settings as the core normalizes the rows right now.
  native::AppSettings normalized() const;

  // --- Knowledge ---
  // Each request runs on the store when it is sent (the store's own order); while
  // `holdKnowledge` is set its answer waits until released. Failures scripted with failOn
  // for the request's "op" are raised when the answer is delivered.
  QCoro::Task<channel::Value::Map> knowledge(native::StoreRequest request) override;
  bool holdKnowledge = false;
  // Every knowledge request sent, in order.
  std::vector<channel::Value::Map> knowledgeRequests;
  // Changes an answer before it is delivered (answers the core never gives).
  std::function<void(const std::string& op, channel::Value::Map& answer)> adjustKnowledge;
  // The "op" words of the answers still held, oldest first.
  std::vector<std::string> heldKnowledge() const;
  // Delivers the held answer at `index` (0 the oldest still held); the awaiting code runs
  // before this returns.
  void release(std::size_t index);
  // Delivers the held answer of the oldest request of `op`.
  void releaseOp(const std::string& op);
  void releaseAll();
  // Delivers every held answer, newest first.
  void releaseAllNewestFirst();
  // The knowledge requests sent with this "op".
  std::vector<channel::Value::Map> knowledgeRequestsOf(const std::string& op) const;
  // A request straight to the store (fixtures: notes, entities), neither logged nor held.
  channel::Value::Map storeRequest(const channel::Value& request);

 private:
  // Logs the request and runs its failure when one is due.
  void request(const std::string& op, const std::string& detail = {});

  struct Failure {
    int remaining;
    std::function<void()> fail;
  };
  std::shared_ptr<CallLog> log_;
  std::map<std::string, Failure> failures_;
  std::int64_t nextId_ = 1000;

  // One knowledge answer on its way to the code that asked.
  struct Held {
    std::string op;
    channel::Value::Map answer;
    std::exception_ptr failure;
    std::coroutine_handle<> waiter;
    bool released = false;
  };
  // A plain pointer: the awaiting frame keeps the answer alive (GCC 12 can drop a reference
  // held by an awaiter built inside a co_await expression).
  struct HeldAwaiter {
    Held* held;
    bool await_ready() const noexcept { return held->released; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { held->waiter = waiter; }
    void await_resume() const noexcept {}
  };
  void deliver(std::shared_ptr<Held> held);
  std::vector<std::shared_ptr<Held>> held_;
  std::unique_ptr<QTemporaryDir> folder_;
  struct QuendrileStore* store_ = nullptr;
};

}  // namespace quendrile::ui::state::testing
