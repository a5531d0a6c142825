// The vocabulary part: the dictionary and snippet changes the screens make, each followed by
// the reload, the push to the native shell, the suggestions and a dictionary synchronisation;
// the corrections learned; and the suggestions drawn from meeting titles.
#include "interface/state/vocabulary_state.h"

#include "interface/state/settings_state.h"
#include "interface/state/settings_texts.h"

namespace quendrile::ui::state {

namespace {

// Writes for "auto" go to every language.
std::string writeLanguage(std::string language) {
  return language == "auto" ? std::string("*") : language;
}

}  // namespace

VocabularyState::VocabularyState(StateContext& context, const StateParts& parts, QObject* parent)
    : StatePart(context, parts, parent) {
  context_.channel.correctionHandler = [this](std::string before, std::string after) {
    return learnCorrection(std::move(before), std::move(after));
  };
}

// The channel outlives this part and its handler holds a bare pointer to it; without this reset a
// later correction would call into a destroyed object.
VocabularyState::~VocabularyState() { context_.channel.correctionHandler = nullptr; }

// Fills terms_ and nothing more: the push to the native shell and the announcement are left to the
// caller.
QCoro::Task<> VocabularyState::loadTerms(std::string language) {
  terms_ = co_await termsFor(std::move(language));
}

QCoro::Task<> VocabularyState::reloadDictionary() {
  std::string language = requestLanguage();
  // The terms must be in place before the push, which builds the vocabulary and replacements from
  // terms_. The announcement comes last, when both lists are new.
  terms_ = co_await termsFor(std::move(language));
  co_await pushVocabulary();
  announce();
}

QCoro::Task<> VocabularyState::refreshDictionaryCandidates() {
  co_await refreshTermCandidates();
  announce();
}

QCoro::Task<> VocabularyState::recordSnippetFires(std::vector<std::int64_t> ids) {
  try {
    co_await alive(context_.api.recordSnippetFire(std::move(ids)));
    std::string language = requestLanguage();
    snippets_ = co_await snippetsFor(std::move(language));
    announce();
  } catch (const Abandoned&) {
    // Abandoned means that this part is gone. It has to pass the catch-all below so that the
    // coroutine unwinds without touching any member; the other handlers here do the same.
    throw;
  } catch (...) {
    // The fired counts are bookkeeping only.
  }
}

// Answers how many entries the store learned. Zero stands for nothing learned and also for a
// failure in any step, including the reload or push that follows a successful store call.
QCoro::Task<std::int64_t> VocabularyState::learnCorrection(std::string before, std::string after) {
  try {
    std::string language = requestLanguage();
    if (language == "auto") language = "*";
    const auto learned = co_await alive(
        context_.api.learnCorrection(std::move(language), std::move(before), std::move(after)));
    if (learned.empty()) co_return 0;
    // Asked again because the two sides spell "every language" differently: the store's write
    // takes "*", while termsFor expands only "auto" and would hand "*" to the store as it is.
    std::string dictionaryLanguage = requestLanguage();
    terms_ = co_await termsFor(std::move(dictionaryLanguage));
    co_await pushVocabulary();
    co_await refreshTermCandidates();
    scheduleLexiconSync();
    announce();
    co_return static_cast<std::int64_t>(learned.size());
  } catch (const Abandoned&) {
    throw;
  } catch (...) {
    co_return 0;
  }
}

QCoro::Task<> VocabularyState::addTerm(std::string term, std::optional<std::string> reading,
                                       std::optional<std::string> language,
                                       std::optional<std::string> replaces) {
  std::string target = requestLanguage();
  // A concrete language in the settings outranks the argument, which counts only under "auto".
  // With "ko" set, a call with "ja" writes to "ko"; under "auto" it writes to "ja", or to "*" when
  // no language is given.
  if (target == "auto") target = language.value_or(std::string("*"));
  const auto& settings = parts_.settings->settings();
  // The reload follows the language in the settings, not the one written to, and falls back to the
  // target only when there are no settings. It is taken before target is moved away below.
  std::string reloadLanguage = settings ? settings->language : target;
  co_await alive(context_.api.addTerm(std::move(target), std::move(term), std::move(reading),
                                      std::move(replaces)));
  co_await afterDictionaryChange(true, std::move(reloadLanguage));
}

QCoro::Task<> VocabularyState::removeTerm(std::int64_t id) {
  co_await alive(context_.api.removeTerm(id));
  std::string language = requestLanguage();
  co_await afterDictionaryChange(true, std::move(language));
}

QCoro::Task<> VocabularyState::addSnippet(std::string trigger, std::string body) {
  std::string language = writeLanguage(requestLanguage());
  co_await alive(context_.api.addSnippet(std::move(language), std::move(trigger), std::move(body)));
  std::string none;
  // With false the language argument is not read: a snippet change leaves the terms and the
  // suggestions as they are, while the push still reloads the snippets.
  co_await afterDictionaryChange(false, std::move(none));
}

QCoro::Task<> VocabularyState::removeSnippet(std::int64_t id) {
  co_await alive(context_.api.removeSnippet(id));
  std::string none;
  co_await afterDictionaryChange(false, std::move(none));
}

// Term changes reload the terms of `language` and refresh the suggestions; every change
// pushes all three native forms again (the push reloads the snippets).
QCoro::Task<> VocabularyState::afterDictionaryChange(bool reloadTerms, std::string language) {
  if (reloadTerms) terms_ = co_await termsFor(std::move(language));
  co_await pushVocabulary();
  if (reloadTerms) co_await refreshTermCandidates();
  scheduleLexiconSync();
  announce();
}

void VocabularyState::scheduleLexiconSync() {
  // The hook may be empty, and calling an empty std::function throws, which would end the
  // dictionary change before its announcement.
  if (context_.companions.scheduleLexiconSync) context_.companions.scheduleLexiconSync();
}

QCoro::Task<> VocabularyState::refreshTermCandidates() {
  std::vector<std::string> titles;
  if (context_.companions.notes) {
    for (const auto& note : context_.companions.notes()) {
      // Suggestions draw on titled notes of meeting origin only; titles that are blank after
      // trimming are dropped below.
      if (note.origin != "meeting" || !note.title) continue;
      std::string title = trimmedText(*note.title);
      if (!title.empty()) titles.push_back(std::move(title));
    }
  }
  if (titles.empty()) {
    // Without titles there is nothing to ask the store, and suggestions from earlier titles must
    // not linger.
    termCandidates_.clear();
    co_return;
  }
  try {
    termCandidates_ = co_await alive(context_.api.dictionaryCandidates(std::move(titles)));
  } catch (const Abandoned&) {
    throw;
  } catch (...) {
    // A failed request empties the suggestions instead of throwing, so that the dictionary change
    // awaiting this can go on to its synchronisation and announcement.
    termCandidates_.clear();
  }
}

}  // namespace quendrile::ui::state
