// The dictionary and snippets of the current language and the vocabulary push to the native
// shell.
#include <QDebug>
#include <QString>
#include <algorithm>
#include <limits>
#include <map>

#include "interface/state/readiness_state.h"
#include "interface/state/settings_state.h"
#include "interface/state/settings_texts.h"
#include "interface/state/vocabulary_state.h"

namespace quendrile::ui::state {

namespace {

// Entries of several languages in one list: an id keeps the place it was first seen at and
// takes the value it was last seen with.
template <class Entry>
void mergeById(std::vector<Entry>& merged, std::map<std::int64_t, std::size_t>& positions,
               std::vector<Entry> entries) {
  for (Entry& entry : entries) {
    // merged.size() is the index the entry will have if it is appended now, so the position must
    // be taken before push_back. For a known id try_emplace leaves the stored index alone. Lists
    // with ids 1,2 and then 2,3 give 1,2,3, where 2 has the value from the second list.
    const auto [found, inserted] = positions.try_emplace(entry.id, merged.size());
    if (inserted) {
      merged.push_back(std::move(entry));
    } else {
      merged[found->second] = std::move(entry);
    }
  }
}

// The entries of one language; for "auto", those of every language the plan offers.
template <class Entry>
QCoro::Task<std::vector<Entry>> entriesFor(
    QObject* owner, StoreApi& api, QCoro::Task<std::vector<Entry>> (StoreApi::*read)(std::string),
    std::string language, std::vector<std::string> planCodes) {
  if (language != "auto") {
    // A single language is returned as the store gives it, without merging by id; planCodes is not
    // used here.
    co_return co_await whileAlive(owner, (api.*read)(std::move(language)));
  }
  std::vector<Entry> merged;
  std::map<std::int64_t, std::size_t> positions;
  // The languages are read one after another in plan order, which decides both the order of the
  // merged list and whose copy of a shared id stays: the later one's. A failed read ends the whole
  // task, so no partial list comes back.
  for (std::string code : planCodes) {
    std::vector<Entry> entries = co_await whileAlive(owner, (api.*read)(std::move(code)));
    mergeById(merged, positions, std::move(entries));
  }
  co_return merged;
}

void logShortfall(const char* what, std::size_t sent, std::int64_t loaded) {
  // Equal counts leave no line. The line carries counts only, not the words or snippets
  // themselves.
  if (loaded == static_cast<std::int64_t>(sent)) return;
  const std::string line = std::string("[quendrile] ") + what + ": 보낸 " + std::to_string(sent) +
                           "건 중 " + std::to_string(loaded) + "건만 실렸다";
  qDebug().noquote() << QString::fromStdString(line);
}

}  // namespace

std::string VocabularyState::requestLanguage() const { return parts_.settings->requestLanguage(); }

std::vector<std::string> VocabularyState::planLanguageCodes() const {
  std::vector<std::string> codes;
  if (const auto& plan = parts_.readiness->plan()) {
    for (const auto& option : plan->settings.languageOptions) {
      // "auto" must not be in this list: entriesFor passes each code to the store as a language of
      // its own.
      if (option.code != "auto") codes.push_back(option.code);
    }
  }
  // Without a plan, or with one that offers nothing but "auto", the merged read would visit no
  // language at all; "en" gives it one.
  if (codes.empty()) codes.push_back(std::string("en"));
  return codes;
}

QCoro::Task<std::vector<native::DictionaryEntry>> VocabularyState::termsFor(std::string language) {
  co_return co_await entriesFor(this, context_.api, &StoreApi::listTerms, std::move(language),
                                planLanguageCodes());
}

QCoro::Task<std::vector<native::SnippetEntry>> VocabularyState::snippetsFor(std::string language) {
  co_return co_await entriesFor(this, context_.api, &StoreApi::listSnippets, std::move(language),
                                planLanguageCodes());
}

QCoro::Task<> VocabularyState::pushVocabulary() {
  std::string language = requestLanguage();
  // The snippets are read here, but terms_ is used as it stands, so a caller that changed the
  // terms must reload them first. This read comes before the first send: if it fails, this push
  // sends nothing.
  snippets_ = co_await snippetsFor(std::move(language));

  std::vector<std::string> vocabulary;
  std::vector<native::ReplacementPair> pairs;
  for (const auto& entry : terms_) {
    vocabulary.push_back(entry.term);
    // A reading is a second word to recognise for the same term; one equal to the term would only
    // repeat it.
    if (entry.reading && *entry.reading != entry.term) {
      vocabulary.push_back(*entry.reading);
    }
    if (!entry.replaces) continue;
    // Each line of replaces is one heard form. For the term "Qt", the lines "cute", an empty one
    // and "Qt" give a single pair, cute to Qt, since blank lines and the term itself are skipped.
    for (const std::string& line : splitText(*entry.replaces, '\n')) {
      const std::string heard = trimmedText(line);
      if (heard.empty() || heard == entry.term) continue;
      pairs.push_back({heard, entry.term});
    }
  }
  std::vector<native::SnippetRule> rules;
  for (const auto& snippet : snippets_) {
    rules.push_back({snippet.id, snippet.trigger, snippet.body});
  }

  // The three sends run in sequence, and a failure in one keeps the later ones from starting.
  co_await alive(context_.channel.setVocabulary(std::move(vocabulary)));
  // Counted before the move, because the size of a moved-from vector cannot be relied on.
  const std::size_t pairsSent = pairs.size();
  const std::int64_t pairsLoaded =
      co_await alive(context_.channel.setReplacements(std::move(pairs)));
  logShortfall("replacements", pairsSent, pairsLoaded);
  const std::size_t rulesSent = rules.size();
  const std::int64_t rulesLoaded = co_await alive(context_.channel.setSnippets(std::move(rules)));
  logShortfall("snippets", rulesSent, rulesLoaded);
}

}  // namespace quendrile::ui::state
