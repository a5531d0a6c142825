// The dictionary family: personal dictionary terms, corrections learned from the user's edits,
// term candidates from note titles, snippets and the device's side of lexicon synchronisation.
#include <vector>

#include "core/diff/word_diff.h"
#include "core/note/recording/names.h"
#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/answers.h"
#include "core/wire/dictionary_requests.h"
#include "core/wire/lexicon_doc.h"
#include "core/wire/sync_requests.h"

namespace quendrile::store_bridge {
namespace {

// The time comes from the request, as in the other writing handlers of this family, so none of
// them reads a clock.
json::Tree handle(storage::Store& store, const wire::DictAdd& request) {
  return wire::answer::row_id(
      store.add_term(request.lang, request.term, request.reading, request.replaces, request.now));
}

json::Tree handle(storage::Store& store, const wire::DictList& request) {
  std::vector<wire::DictEntryOut> rows;
  for (const storage::DictEntry& row : store.list_terms(request.lang)) {
    rows.push_back(wire::DictEntryOut::from(row));
  }
  return wire::answer::entries(rows);
}

// The spellings of removed terms are passed along with the current ones, so the candidate search
// knows about terms the user has taken out as well.
json::Tree handle(storage::Store& store, const wire::DictCandidates& request) {
  return wire::answer::candidates(
      note::title_words::title_names(request.titles, store.term_spellings_including_removed()));
}

// Each pair the edit shows is offered to the store; the answer lists those it learned, with
// the texts as the comparison found them.
json::Tree handle(storage::Store& store, const wire::CorrectionLearn& request) {
  std::vector<storage::ReplacementPair> learned;
  for (const diff::CorrectionPair& pair : diff::correction_pairs(request.before, request.after)) {
    // A pair enters the answer when the store returns true for it. If the edit shows two pairs and
    // the store takes just the first, the answer lists one; an edit without pairs gives an empty
    // list.
    if (store.learn_correction(request.lang, pair.heard, pair.corrected, request.now)) {
      learned.push_back({pair.heard, pair.corrected});
    }
  }
  return wire::answer::learned(learned);
}

json::Tree handle(storage::Store& store, const wire::SnippetList& request) {
  std::vector<wire::SnippetOut> rows;
  for (const storage::SnippetEntry& row : store.list_snippets(request.lang)) {
    rows.push_back(wire::SnippetOut::from(row));
  }
  return wire::answer::entries(rows);
}

// The whole dictionary and every snippet, removed ones included, in the document's own
// member order.
std::string handle(storage::Store& store, const wire::LexiconExport&) {
  // The snapshot is not const because its strings are moved into the document below; its terms and
  // snippets must not be read after the loops.
  storage::LexiconSnapshot snapshot = store.lexicon_export();
  wire::LexiconDoc doc;
  doc.schema = wire::kLexiconSchema;
  for (storage::LexiconTerm& t : snapshot.terms) {
    // The members are filled by position, so this order has to follow the declaration of the wire
    // term. The deleted flag and updated_at travel with each term, which lets the receiving side
    // see removals too.
    doc.terms.push_back({std::move(t.lang), std::move(t.term), std::move(t.reading),
                         std::move(t.replaces), t.updated_at, t.deleted});
  }
  for (storage::LexiconSnippet& s : snapshot.snippets) {
    doc.snippets.push_back(
        {std::move(s.lang), std::move(s.trigger), std::move(s.body), s.updated_at, s.deleted});
  }
  // The text is returned as a string, so the dispatcher passes it on as it is. Returned as a value
  // tree, its keys would be put in byte order and the document's member order lost.
  return wire::to_json(doc);
}

json::Tree handle(storage::Store& store, const wire::LexiconMerge& request) {
  // The schema check comes before the merge, so a document it reports as newer is refused whole
  // and none of its entries reach the store.
  if (auto newer = wire::newer_schema_failure(request.remote)) throw Refusal{*newer};
  storage::LexiconSnapshot remote;
  // The request is const, so entries are copied here, where the export moves them. Removed entries
  // are carried over with their flag and not filtered out.
  for (const wire::LexiconTermWire& t : request.remote.terms) {
    remote.terms.push_back({t.lang, t.term, t.reading, t.replaces, t.updated_at, t.deleted});
  }
  for (const wire::LexiconSnippetWire& s : request.remote.snippets) {
    remote.snippets.push_back({s.lang, s.trigger, s.body, s.updated_at, s.deleted});
  }
  const storage::LexiconMergeResult merged = store.lexicon_merge(remote);
  // Passed by position: terms taken, snippets taken, rejected, then whether a push is needed.
  return wire::answer::lexicon_merged(
      {merged.terms_taken, merged.snippets_taken, merged.rejected, merged.push_needed});
}

// The consent is written first and then read back for the same account, so the answer reflects the
// stored state.
json::Tree handle(storage::Store& store, const wire::LexiconConsentSet& request) {
  store.set_lexicon_consent(request.account, request.enabled);
  return wire::answer::consent(store.lexicon_consent(request.account));
}

// A removal takes a time because removed terms still appear in the export with their deleted flag
// and updated_at.
Answer handle(storage::Store& store, const wire::DictRemove& request) {
  return wire::answer::removed(store.remove_term(request.id, request.now));
}

Answer handle(storage::Store& store, const wire::SnippetAdd& request) {
  return wire::answer::row_id(
      store.add_snippet(request.lang, request.trigger, request.body, request.now));
}

Answer handle(storage::Store& store, const wire::SnippetRemove& request) {
  return wire::answer::removed(store.remove_snippet(request.id, request.now));
}

// One time is recorded for the whole list of ids.
Answer handle(storage::Store& store, const wire::SnippetRecordFire& request) {
  return wire::answer::recorded(store.record_snippet_fire(request.ids, request.now));
}

// The result is inverted: when the store returns true, the answer says claimed = false; when it
// returns false, the answer says claimed = true.
Answer handle(storage::Store& store, const wire::LexiconClaim& request) {
  // The store answers whether another account holds the claim.
  return wire::answer::claimed(!store.lexicon_claim(request.account));
}

Answer handle(storage::Store& store, const wire::LexiconConsentGet& request) {
  return wire::answer::consent(store.lexicon_consent(request.account));
}

}  // namespace

// The lexicon export returns a string and its neighbours a value tree or an Answer; each converts
// to the matching alternative of Answer, which decides how the dispatcher writes it.
Answer run_dictionary_op(storage::Store& store, const wire::StoreOp& op) {
  return visit_family<wire::Family::dictionary>(
      op, [&store](const auto& request) { return handle(store, request); });
}

}  // namespace quendrile::store_bridge
