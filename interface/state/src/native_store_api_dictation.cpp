// The history, correction, dictionary and snippet calls of the application's store, passed
// on to the typed store facade.
#include "interface/state/native_store_api.h"

namespace quendrile::core {

// Bridges two ways of saying "no account": callers of this interface pass an empty string, while
// the facade takes an optional. The other arguments go through unchanged, including an absent raw
// text.
QCoro::Task<void> NativeStoreApi::addHistory(std::string text, std::string lang, std::string mode,
                                             std::string account, std::optional<std::string> raw) {
  // The device's own history carries no account at all.
  std::optional<std::string> owner;
  // An empty account leaves owner as nullopt; "a1" would arrive as an optional holding "a1".
  if (!account.empty()) owner = std::move(account);
  return api_.addHistory(std::move(text), std::move(lang), std::move(mode), std::move(owner),
                         std::move(raw));
}

QCoro::Task<void> NativeStoreApi::clearHistory() { return api_.clearHistory(); }

// Takes the whole list of ids in one call, so a dictation that fired several snippets needs a
// single store request.
QCoro::Task<void> NativeStoreApi::recordSnippetFire(std::vector<std::int64_t> ids) {
  return api_.recordSnippetFire(std::move(ids));
}

QCoro::Task<std::vector<native::LearnedCorrection>> NativeStoreApi::learnCorrection(
    std::string lang, std::string before, std::string after) {
  return api_.learnCorrection(std::move(lang), std::move(before), std::move(after));
}

// An absent reading or replaces stays nullopt on the way through and is not turned into an empty
// string.
QCoro::Task<void> NativeStoreApi::addTerm(std::string lang, std::string term,
                                          std::optional<std::string> reading,
                                          std::optional<std::string> replaces) {
  return api_.addTerm(std::move(lang), std::move(term), std::move(reading), std::move(replaces));
}

// The id alone selects the term; unlike addTerm, no language is needed.
QCoro::Task<void> NativeStoreApi::removeTerm(std::int64_t id) { return api_.removeTerm(id); }

QCoro::Task<void> NativeStoreApi::addSnippet(std::string lang, std::string trigger,
                                             std::string body) {
  return api_.addSnippet(std::move(lang), std::move(trigger), std::move(body));
}

QCoro::Task<void> NativeStoreApi::removeSnippet(std::int64_t id) { return api_.removeSnippet(id); }

QCoro::Task<std::vector<std::string>> NativeStoreApi::dictionaryCandidates(
    std::vector<std::string> titles) {
  return api_.dictionaryCandidates(std::move(titles));
}

}  // namespace quendrile::core
