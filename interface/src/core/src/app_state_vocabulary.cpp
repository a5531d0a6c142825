// The dictionary and snippets of the current language, the vocabulary push to the native
// shell and the history pruning of the application state.
#include <QDebug>
#include <algorithm>
#include <map>

#include "interface/src/core/app_state.h"

namespace quendrile::core {

namespace {

// Entries of several languages in one list: an id keeps the place it was first seen at and
// takes the value it was last seen with.
template <class Entry>
void mergeById(std::vector<Entry>& merged, std::map<std::int64_t, std::size_t>& positions,
               std::vector<Entry> entries) {
  // Lists holding ids 1, 2 and then 2, 3 merge to 1, 2, 3, with the second list's version of 2.
  // The same positions map must accompany merged through all calls, as it holds indexes into it.
  for (Entry& entry : entries) {
    // The size before the append is the index the new entry will get.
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
    StoreApi& api, QCoro::Task<std::vector<Entry>> (StoreApi::*read)(QString), QString language,
    std::vector<QString> planCodes) {
  if (language != QStringLiteral("auto")) {
    co_return co_await (api.*read)(std::move(language));
  }
  std::vector<Entry> merged;
  std::map<std::int64_t, std::size_t> positions;
  for (QString code : planCodes) {
    // Languages are read one after another in plan order, so for an id found in several, the last
    // language's version stays.
    std::vector<Entry> entries = co_await (api.*read)(std::move(code));
    mergeById(merged, positions, std::move(entries));
  }
  co_return merged;
}

void logShortfall(const char* what, std::size_t sent, std::int64_t loaded) {
  // Equal counts are silent; the log is the only effect of a shortfall.
  if (loaded == static_cast<std::int64_t>(sent)) return;
  qDebug().noquote() << QStringLiteral("[quendrile] %1: 보낸 %2건 중 %3건만 실렸다")
                            .arg(QString::fromUtf8(what))
                            .arg(sent)
                            .arg(loaded);
}

}  // namespace

QString AppState::requestLanguage() const {
  return settings_ ? settings_->language : QStringLiteral("en");
}

std::vector<QString> AppState::planLanguageCodes() const {
  std::vector<QString> codes;
  if (plan_) {
    for (const auto& option : plan_->settings.languageOptions) {
      // "auto" is left out because it stands for this very list and is not a language to read.
      if (option.code != "auto") codes.push_back(QString::fromStdString(option.code));
    }
  }
  // Guarantees at least one code, so that a read for "auto" still queries the store.
  if (codes.empty()) codes.push_back(QStringLiteral("en"));
  return codes;
}

QCoro::Task<std::vector<native::DictionaryEntry>> AppState::termsFor(QString language) {
  co_return co_await entriesFor(api_, &StoreApi::listTerms, std::move(language),
                                planLanguageCodes());
}

QCoro::Task<std::vector<native::SnippetEntry>> AppState::snippetsFor(QString language) {
  co_return co_await entriesFor(api_, &StoreApi::listSnippets, std::move(language),
                                planLanguageCodes());
}

// Only the snippets are reloaded here; the terms are sent as they stand in terms_, so callers that
// change the language must refresh them first.
QCoro::Task<> AppState::pushVocabulary() {
  QString language = requestLanguage();
  snippets_ = co_await snippetsFor(std::move(language));

  std::vector<std::string> vocabulary;
  std::vector<native::ReplacementPair> pairs;
  for (const auto& entry : terms_) {
    vocabulary.push_back(entry.term.toStdString());
    // A reading equal to its term would only send the same word twice.
    if (entry.reading && *entry.reading != entry.term) {
      vocabulary.push_back(entry.reading->toStdString());
    }
    if (!entry.replaces) continue;
    for (const QString& line : entry.replaces->split(QLatin1Char('\n'))) {
      const QString heard = line.trimmed();
      // Blank lines and forms identical to the term make no pair: for the term "color", the lines
      // "colour", "" and "color" give just colour to color.
      if (heard.isEmpty() || heard == entry.term) continue;
      pairs.push_back({heard.toStdString(), entry.term.toStdString()});
    }
  }
  std::vector<native::SnippetRule> rules;
  for (const auto& snippet : snippets_) {
    rules.push_back({snippet.id, snippet.trigger.toStdString(), snippet.body.toStdString()});
  }

  co_await channel_.setVocabulary(std::move(vocabulary));
  // Counted before the move, after which the vector's size can no longer be relied on.
  const std::size_t pairsSent = pairs.size();
  const std::int64_t pairsLoaded = co_await channel_.setReplacements(std::move(pairs));
  logShortfall("replacements", pairsSent, pairsLoaded);
  const std::size_t rulesSent = rules.size();
  const std::int64_t rulesLoaded = co_await channel_.setSnippets(std::move(rules));
  logShortfall("snippets", rulesSent, rulesLoaded);
}

QCoro::Task<> AppState::pruneHistory() {
  const QString retention = settings_ ? settings_->history : QStringLiteral("off");
  // Only values such as "30d" lead to pruning; "off" and other forms leave the history untouched.
  if (!retention.endsWith(QLatin1Char('d'))) co_return;
  const QString number = retention.chopped(1);
  // toLongLong alone would also accept a sign or surrounding spaces, so the characters are checked
  // first; whole then catches numbers too large for the type.
  const bool digitsOnly =
      !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
      });
  bool whole = false;
  const qint64 days = digitsOnly ? number.toLongLong(&whole) : 0;
  if (!whole || days <= 0) co_return;
  // With a clock at 1000000 seconds, 11 whole days have passed: "7d" gives the cutoff 395200,
  // while "30d" gives 0. Comparing days before multiplying also keeps a huge retention from
  // overflowing.
  const std::int64_t now =
      std::chrono::floor<std::chrono::seconds>(clock_.wallNow().time_since_epoch()).count();
  // A retention longer than the clock's age keeps everything.
  const std::int64_t cutoff = days > now / 86400 ? 0 : now - days * 86400;
  co_await api_.pruneHistory(cutoff);
}

}  // namespace quendrile::core
