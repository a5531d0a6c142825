// The dictionary and snippets of the current language, the vocabulary push to the native
// shell and the history pruning of the application state.
#include <QDebug>
#include <QString>
#include <algorithm>
#include <limits>
#include <map>

#include "interface/state/app_state.h"
#include "interface/state/settings_texts.h"

namespace quendrile::core {

namespace {

// Entries of several languages in one list: an id keeps the place it was first seen at and
// takes the value it was last seen with.
template <class Entry>
void mergeById(std::vector<Entry>& merged, std::map<std::int64_t, std::size_t>& positions,
               std::vector<Entry> entries) {
  // The caller must hand in the same list and map for each batch, because the map holds indexes
  // into that list.
  for (Entry& entry : entries) {
    // merged.size() is read before the push, so a new id is mapped to the slot push_back is about
    // to fill. With ids 7 and 9 merged, a later 7 finds position 0 and overwrites it, leaving two
    // entries.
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
    co_return co_await whileAlive(owner, (api.*read)(std::move(language)));
  }
  std::vector<Entry> merged;
  std::map<std::int64_t, std::size_t> positions;
  // Reads run one after another in plan order, so for an id shared by two languages the later
  // language in the plan supplies the value.
  for (std::string code : planCodes) {
    std::vector<Entry> entries = co_await whileAlive(owner, (api.*read)(std::move(code)));
    mergeById(merged, positions, std::move(entries));
  }
  co_return merged;
}

void logShortfall(const char* what, std::size_t sent, std::int64_t loaded) {
  if (loaded == static_cast<std::int64_t>(sent)) return;
  const std::string line = std::string("[quendrile] ") + what + ": 보낸 " + std::to_string(sent) +
                           "건 중 " + std::to_string(loaded) + "건만 실렸다";
  qDebug().noquote() << QString::fromStdString(line);
}

}  // namespace

std::string AppState::requestLanguage() const {
  return settings_ ? settings_->language : std::string("en");
}

// Never returns an empty list: without a plan, or with one that offers only "auto", it falls back
// to "en", so entriesFor has a language to read.
std::vector<std::string> AppState::planLanguageCodes() const {
  std::vector<std::string> codes;
  if (plan_) {
    for (const auto& option : plan_->settings.languageOptions) {
      // entriesFor treats "auto" as the whole list, so it must not reach the store as a language
      // of its own.
      if (option.code != "auto") codes.push_back(option.code);
    }
  }
  if (codes.empty()) codes.push_back(std::string("en"));
  return codes;
}

QCoro::Task<std::vector<native::DictionaryEntry>> AppState::termsFor(std::string language) {
  co_return co_await entriesFor(this, api_, &StoreApi::listTerms, std::move(language),
                                planLanguageCodes());
}

QCoro::Task<std::vector<native::SnippetEntry>> AppState::snippetsFor(std::string language) {
  co_return co_await entriesFor(this, api_, &StoreApi::listSnippets, std::move(language),
                                planLanguageCodes());
}

// Reloads snippets_ but takes terms_ as it stands, so the terms must be loaded before this runs.
QCoro::Task<> AppState::pushVocabulary() {
  std::string language = requestLanguage();
  snippets_ = co_await snippetsFor(std::move(language));

  std::vector<std::string> vocabulary;
  std::vector<native::ReplacementPair> pairs;
  for (const auto& entry : terms_) {
    vocabulary.push_back(entry.term);
    if (entry.reading && *entry.reading != entry.term) {
      vocabulary.push_back(*entry.reading);
    }
    if (!entry.replaces) continue;
    // For the term "Qt", the lines "cute", an empty one and "Qt" give the single pair cute -> Qt;
    // a pair that maps a term to itself would change nothing.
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

  co_await alive(channel_.setVocabulary(std::move(vocabulary)));
  // Counted before the move, since the moved-from vector no longer has a dependable size for the
  // comparison.
  const std::size_t pairsSent = pairs.size();
  const std::int64_t pairsLoaded = co_await alive(channel_.setReplacements(std::move(pairs)));
  logShortfall("replacements", pairsSent, pairsLoaded);
  const std::size_t rulesSent = rules.size();
  const std::int64_t rulesLoaded = co_await alive(channel_.setSnippets(std::move(rules)));
  logShortfall("snippets", rulesSent, rulesLoaded);
}

QCoro::Task<> AppState::pruneHistory() {
  const std::string retention = settings_ ? settings_->history : std::string("off");
  // Only digits followed by "d", such as "30d", lead to pruning; "off" fails on its last letter
  // and leaves the history alone.
  if (retention.size() < 2 || retention.back() != 'd') co_return;
  const std::string number = retention.substr(0, retention.size() - 1);
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    co_return;
  }
  // More digits than any day count needs: a retention far beyond the clock's age.
  const std::int64_t days =
      number.size() > 12 ? std::numeric_limits<std::int64_t>::max() : std::stoll(number);
  if (days <= 0) co_return;
  // With now at 1000000 seconds, 7 days give a cutoff of 1000000 - 604800 = 395200, while 12 days
  // exceed the 11 whole days elapsed and give 0. Comparing in days first also keeps the largest
  // day count out of the multiplication, where it would overflow.
  const std::int64_t now =
      std::chrono::floor<std::chrono::seconds>(clock_.wallNow().time_since_epoch()).count();
  // A retention longer than the clock's age keeps everything.
  const std::int64_t cutoff = days > now / 86400 ? 0 : now - days * 86400;
  co_await alive(api_.pruneHistory(cutoff));
}

}  // namespace quendrile::core
