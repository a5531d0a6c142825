/*
 * Binds the dictionary, snippet and lexicon requests to JSON keys and shapes the small answers
 * that go with them. Each json_record() fills a function-local static once, from detail::request
 * and one call per member. Where a request needs a time it brings its own now, so this code reads
 * no clock. Answers with a single value go through detail::one, while the merge counts fill an
 * object of their own.
 */
#include "core/wire/dictionary_requests.h"

#include "core/wire/src/records.h"

namespace quendrile::wire {

// reading and replaces may be missing, as they may be in DictEntryOut, so a bare term with its
// lang and now is a complete request.
const json::Record<DictAdd>& DictAdd::json_record() {
  static const auto record = detail::request<DictAdd>("DictAdd")
                                 .required("lang", &DictAdd::lang)
                                 .required("term", &DictAdd::term)
                                 .optional("reading", &DictAdd::reading)
                                 .optional("replaces", &DictAdd::replaces)
                                 .required("now", &DictAdd::now);
  return record;
}

// Both texts are required, because what was corrected can only be worked out by comparing the two.
const json::Record<CorrectionLearn>& CorrectionLearn::json_record() {
  static const auto record = detail::request<CorrectionLearn>("CorrectionLearn")
                                 .required("lang", &CorrectionLearn::lang)
                                 .required("before", &CorrectionLearn::before)
                                 .required("after", &CorrectionLearn::after)
                                 .required("now", &CorrectionLearn::now);
  return record;
}

const json::Record<DictCandidates>& DictCandidates::json_record() {
  static const auto record =
      detail::request<DictCandidates>("DictCandidates").required("titles", &DictCandidates::titles);
  return record;
}

const json::Record<DictList>& DictList::json_record() {
  static const auto record =
      detail::request<DictList>("DictList").required("lang", &DictList::lang);
  return record;
}

// A removal carries now as well as id, so the code that handles it has a time for the removal
// without asking a clock.
const json::Record<DictRemove>& DictRemove::json_record() {
  static const auto record = detail::request<DictRemove>("DictRemove")
                                 .required("id", &DictRemove::id)
                                 .required("now", &DictRemove::now);
  return record;
}

const json::Record<SnippetAdd>& SnippetAdd::json_record() {
  static const auto record = detail::request<SnippetAdd>("SnippetAdd")
                                 .required("lang", &SnippetAdd::lang)
                                 .required("trigger", &SnippetAdd::trigger)
                                 .required("body", &SnippetAdd::body)
                                 .required("now", &SnippetAdd::now);
  return record;
}

const json::Record<SnippetList>& SnippetList::json_record() {
  static const auto record =
      detail::request<SnippetList>("SnippetList").required("lang", &SnippetList::lang);
  return record;
}

const json::Record<SnippetRemove>& SnippetRemove::json_record() {
  static const auto record = detail::request<SnippetRemove>("SnippetRemove")
                                 .required("id", &SnippetRemove::id)
                                 .required("now", &SnippetRemove::now);
  return record;
}

// One now covers all the ids of the request, so snippets recorded together share the same time.
const json::Record<SnippetRecordFire>& SnippetRecordFire::json_record() {
  static const auto record = detail::request<SnippetRecordFire>("SnippetRecordFire")
                                 .required("ids", &SnippetRecordFire::ids)
                                 .required("now", &SnippetRecordFire::now);
  return record;
}

const json::Record<LexiconMerge>& LexiconMerge::json_record() {
  static const auto record =
      detail::request<LexiconMerge>("LexiconMerge").required("remote", &LexiconMerge::remote);
  return record;
}

const json::Record<LexiconConsentGet>& LexiconConsentGet::json_record() {
  static const auto record = detail::request<LexiconConsentGet>("LexiconConsentGet")
                                 .required("account", &LexiconConsentGet::account);
  return record;
}

// enabled has no default, so consent cannot change through a request that merely forgot the
// member; it has to say true or false.
const json::Record<LexiconConsentSet>& LexiconConsentSet::json_record() {
  static const auto record = detail::request<LexiconConsentSet>("LexiconConsentSet")
                                 .required("account", &LexiconConsentSet::account)
                                 .required("enabled", &LexiconConsentSet::enabled);
  return record;
}

const json::Record<LexiconClaim>& LexiconClaim::json_record() {
  static const auto record =
      detail::request<LexiconClaim>("LexiconClaim").required("account", &LexiconClaim::account);
  return record;
}

namespace answer {

json::Tree row_id(std::int64_t id) { return detail::one("id", id); }

// Makes one object per pair and keeps their order: a pair with heard "jason" and term "JSON"
// becomes {"heard":"jason","term":"JSON"}. With no pairs, an empty array is still passed on.
json::Tree learned(const std::vector<storage::ReplacementPair>& pairs) {
  json::Tree list = json::Tree::array();
  for (const storage::ReplacementPair& p : pairs) {
    // The object has to be created anew in each pass, because push_back below moves it away.
    json::Tree tree = json::Tree::object();
    tree["heard"] = p.heard;
    tree["term"] = p.term;
    list.push_back(std::move(tree));
  }
  return detail::one("pairs", std::move(list));
}

// The vector goes to detail::one as it is, since its elements are plain strings and need no
// conversion of their own.
json::Tree candidates(const std::vector<std::string>& names) {
  return detail::one("candidates", names);
}

// Inside the body the parameter hides the function of the same name, so the value passed on is the
// bool. A false is a regular answer too.
json::Tree removed(bool removed) { return detail::one("removed", removed); }

json::Tree recorded(std::uint64_t count) { return detail::one("recorded", count); }

// The four values sit side by side at the top level, with no key around them. The keys match the
// member names but are separate strings, so renaming a member leaves the JSON as it was, and a new
// count has to be added here by hand.
json::Tree lexicon_merged(const LexiconMergeCounts& counts) {
  json::Tree tree = json::Tree::object();
  tree["terms_taken"] = counts.terms_taken;
  tree["snippets_taken"] = counts.snippets_taken;
  tree["rejected"] = counts.rejected;
  tree["push_needed"] = counts.push_needed;
  return tree;
}

// Takes a plain bool, so a claim that did not succeed gets the same form of answer as one that
// did.
json::Tree claimed(bool mine) { return detail::one("mine", mine); }

}  // namespace answer

}  // namespace quendrile::wire
