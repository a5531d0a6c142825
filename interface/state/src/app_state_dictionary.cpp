// The dictionary and snippet changes the screens make, each followed by the reload, the push
// to the native shell, the suggestions and a dictionary synchronisation; and the suggestions
// drawn from meeting titles.
#include "interface/state/app_state.h"
#include "interface/state/settings_texts.h"

namespace quendrile::core {

namespace {

// Writes for "auto" go to every language.
std::string writeLanguage(std::string language) {
  return language == "auto" ? std::string("*") : language;
}

}  // namespace

QCoro::Task<> AppState::addTerm(std::string term, std::optional<std::string> reading,
                                std::optional<std::string> language,
                                std::optional<std::string> replaces) {
  std::string target = requestLanguage();
  if (target == "auto") target = language.value_or(std::string("*"));
  std::string reloadLanguage = settings_ ? settings_->language : target;
  co_await alive(
      api_.addTerm(std::move(target), std::move(term), std::move(reading), std::move(replaces)));
  co_await afterDictionaryChange(true, std::move(reloadLanguage));
}

QCoro::Task<> AppState::removeTerm(std::int64_t id) {
  co_await alive(api_.removeTerm(id));
  std::string language = requestLanguage();
  co_await afterDictionaryChange(true, std::move(language));
}

QCoro::Task<> AppState::addSnippet(std::string trigger, std::string body) {
  std::string language = writeLanguage(requestLanguage());
  co_await alive(api_.addSnippet(std::move(language), std::move(trigger), std::move(body)));
  std::string none;
  co_await afterDictionaryChange(false, std::move(none));
}

QCoro::Task<> AppState::removeSnippet(std::int64_t id) {
  co_await alive(api_.removeSnippet(id));
  std::string none;
  co_await afterDictionaryChange(false, std::move(none));
}

// Term changes reload the terms of `language` and refresh the suggestions; every change
// pushes all three native forms again (the push reloads the snippets).
QCoro::Task<> AppState::afterDictionaryChange(bool reloadTerms, std::string language) {
  if (reloadTerms) terms_ = co_await termsFor(std::move(language));
  co_await pushVocabulary();
  if (reloadTerms) co_await refreshTermCandidates();
  scheduleLexiconSync();
  notify(area::vocabulary);
}

void AppState::scheduleLexiconSync() {
  if (companions_.scheduleLexiconSync) companions_.scheduleLexiconSync();
}

QCoro::Task<> AppState::refreshTermCandidates() {
  std::vector<std::string> titles;
  if (companions_.notes) {
    for (const auto& note : companions_.notes()) {
      if (note.origin != "meeting" || !note.title) continue;
      std::string title = trimmedText(*note.title);
      if (!title.empty()) titles.push_back(std::move(title));
    }
  }
  if (titles.empty()) {
    termCandidates_.clear();
    co_return;
  }
  try {
    termCandidates_ = co_await alive(api_.dictionaryCandidates(std::move(titles)));
  } catch (const Abandoned&) {
    throw;
  } catch (...) {
    termCandidates_.clear();
  }
}

}  // namespace quendrile::core
