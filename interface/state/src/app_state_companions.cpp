// What the note actions and the synchronisation ask of the state over its own steps: the
// dictionary reload after a merge and the suggestions after a notes refresh.
#include "interface/state/app_state.h"

namespace quendrile::core {

QCoro::Task<> AppState::reloadDictionary() {
  std::string language = requestLanguage();
  terms_ = co_await termsFor(std::move(language));
  co_await pushVocabulary();
  notify(area::vocabulary);
}

QCoro::Task<> AppState::refreshDictionaryCandidates() {
  co_await refreshTermCandidates();
  notify(area::vocabulary);
}

}  // namespace quendrile::core
