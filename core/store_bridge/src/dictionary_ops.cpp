// The dictionary family: personal dictionary terms, corrections learned from the user's edits,
// term candidates from note titles, snippets and the device's side of lexicon synchronisation.
#include <vector>

#include "core/diff/word_diff.h"
#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/answers.h"
#include "core/wire/dictionary_requests.h"

// Last: its namespace note::names would hide quendrile::names from the note headers above.
#include "core/note/recording/names.h"

namespace quendrile::store_bridge {
namespace {

using wire::Op;

json::Tree dict_add(storage::Store& store, const wire::DictAdd& request) {
  return wire::answer::row_id(
      store.add_term(request.lang, request.term, request.reading, request.replaces, request.now));
}

json::Tree dict_list(storage::Store& store, const wire::DictList& request) {
  std::vector<wire::DictEntryOut> rows;
  for (const storage::DictEntry& row : store.list_terms(request.lang)) {
    rows.push_back(wire::DictEntryOut::from(row));
  }
  return wire::answer::entries(rows);
}

json::Tree dict_candidates(storage::Store& store, const wire::DictCandidates& request) {
  return wire::answer::candidates(
      note::names::title_names(request.titles, store.term_spellings_including_removed()));
}

// Each pair the edit shows is offered to the store; the answer lists those it learned, with
// the texts as the comparison found them.
json::Tree correction_learn(storage::Store& store, const wire::CorrectionLearn& request) {
  std::vector<storage::ReplacementPair> learned;
  for (const diff::CorrectionPair& pair : diff::correction_pairs(request.before, request.after)) {
    if (store.learn_correction(request.lang, pair.heard, pair.corrected, request.now)) {
      learned.push_back({pair.heard, pair.corrected});
    }
  }
  return wire::answer::learned(learned);
}

}  // namespace

Answer run_dictionary_op(storage::Store& store, const wire::StoreOp& op) {
  switch (op.op) {
    case Op::dict_add:
      return dict_add(store, members<wire::DictAdd>(op));
    case Op::dict_remove: {
      const auto& request = members<wire::DictRemove>(op);
      return wire::answer::removed(store.remove_term(request.id, request.now));
    }
    case Op::dict_list:
      return dict_list(store, members<wire::DictList>(op));
    case Op::dict_candidates:
      return dict_candidates(store, members<wire::DictCandidates>(op));
    case Op::correction_learn:
      return correction_learn(store, members<wire::CorrectionLearn>(op));
    default:
      refuse_unavailable(op.op);
  }
}

}  // namespace quendrile::store_bridge
