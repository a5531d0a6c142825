// The scripted store's history, correction, dictionary and snippet requests.
#include <algorithm>

#include "interface/state/tests/scripted_store.h"

namespace quendrile::ui::state::testing {

QCoro::Task<void> ScriptedStore::addHistory(std::string text, std::string lang, std::string mode,
                                            std::optional<std::string> account,
                                            std::optional<std::string> raw) {
  request("history_add");
  // An absent account is recorded as an empty string, so the two look alike to a test.
  historyWrites.push_back({text, lang, mode, account.value_or(""), raw});
  // The counter starts at 1000 and is raised first, so the first entry made here gets id 1001.
  // History, terms and snippets share it, which keeps their new ids apart.
  history.insert(history.begin(), native::HistoryEntry{++nextId_, text, 0, lang, mode, raw, {}});
  co_return;
}

QCoro::Task<void> ScriptedStore::clearHistory() {
  request("history_clear");
  ++historyClears;
  history.clear();
  // The rows beyond the list go too, so historyCount() answers 0 after a clear.
  historyBeyondList = 0;
  co_return;
}

QCoro::Task<std::int64_t> ScriptedStore::historyCount() {
  request("history_count");
  // Three listed entries and 500 beyond the list answer 503.
  co_return static_cast<std::int64_t>(history.size()) + historyBeyondList;
}

QCoro::Task<void> ScriptedStore::recordSnippetFire(std::vector<std::int64_t> ids) {
  request("snippet_record_fire");
  snippetFires.push_back(ids);
  for (auto& [lang, entries] : snippets) {
    for (auto& entry : entries) {
      // A repeated id counts each time: ids 7 and 7 raise snippet 7 by 2. Ids that match no
      // snippet change nothing.
      entry.firedCount += std::count(ids.begin(), ids.end(), entry.id);
    }
  }
  co_return;
}

QCoro::Task<std::vector<native::LearnedCorrection>> ScriptedStore::learnCorrection(
    std::string lang, std::string before, std::string after) {
  request("correction_learn", " " + lang);
  corrections.push_back({lang, before, after});
  // The texts are only recorded; what was learned comes from learnedAnswer, whatever the
  // correction says.
  std::vector<native::LearnedCorrection> learned = learnedAnswer;
  co_return learned;
}

QCoro::Task<void> ScriptedStore::addTerm(std::string lang, std::string term,
                                         std::optional<std::string> reading,
                                         std::optional<std::string> replaces) {
  request("dict_add", " " + lang);
  termWrites.push_back({lang, term, reading, replaces});
  // A term added under "*" is later listed for every language, after that language's own.
  terms[lang].push_back(native::DictionaryEntry{++nextId_, term, reading, replaces});
  co_return;
}

QCoro::Task<void> ScriptedStore::removeTerm(std::int64_t id) {
  request("dict_remove");
  removedTerms.push_back(id);
  for (auto& [lang, entries] : terms) {
    // The request names no language, so every list is searched. An unknown id removes nothing but
    // is still recorded.
    std::erase_if(entries, [id](const native::DictionaryEntry& entry) { return entry.id == id; });
  }
  co_return;
}

QCoro::Task<void> ScriptedStore::addSnippet(std::string lang, std::string trigger,
                                            std::string body) {
  request("snippet_add", " " + lang);
  snippetWrites.push_back({lang, trigger, body});
  // A new snippet starts with no fires; recordSnippetFire() raises the count.
  snippets[lang].push_back(native::SnippetEntry{++nextId_, trigger, body, 0});
  co_return;
}

QCoro::Task<void> ScriptedStore::removeSnippet(std::int64_t id) {
  request("snippet_remove");
  removedSnippets.push_back(id);
  for (auto& [lang, entries] : snippets) {
    std::erase_if(entries, [id](const native::SnippetEntry& entry) { return entry.id == id; });
  }
  co_return;
}

QCoro::Task<std::vector<std::string>> ScriptedStore::dictionaryCandidates(
    std::vector<std::string> titles) {
  request("dict_candidates");
  // The titles do not influence the answer, which is candidatesAnswer as set.
  candidateRequests.push_back(titles);
  std::vector<std::string> answer = candidatesAnswer;
  co_return answer;
}

}  // namespace quendrile::ui::state::testing
