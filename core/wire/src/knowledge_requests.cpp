/*
 * Binds the requests that look up, patch and query knowledge notes to JSON keys, and describes the
 * page of items that a query returns. Requests start from detail::request, while the two outgoing
 * records spell out their own reading and writing options. A page is written straight from its
 * record by answer_text; the smaller answers are built as trees in the answer namespace.
 */
#include "core/wire/knowledge_requests.h"

#include "core/wire/src/records.h"

namespace quendrile::wire {

const json::Record<KnowledgeExists>& KnowledgeExists::json_record() {
  static const auto record = detail::request<KnowledgeExists>("KnowledgeExists")
                                 .required("scope", &KnowledgeExists::scope);
  return record;
}

const json::Record<KnowledgeGet>& KnowledgeGet::json_record() {
  static const auto record = detail::request<KnowledgeGet>("KnowledgeGet")
                                 .required("scope", &KnowledgeGet::scope)
                                 .required("note_id", &KnowledgeGet::note_id);
  return record;
}

// now may be left out and then becomes 0, unlike in the dictionary requests, where it is required.
// Code that uses it therefore has to be ready for 0. The default is spelled as std::int64_t and
// not as a plain int 0.
const json::Record<KnowledgePatch>& KnowledgePatch::json_record() {
  static const auto record = detail::request<KnowledgePatch>("KnowledgePatch")
                                 .required("scope", &KnowledgePatch::scope)
                                 .required("note_id", &KnowledgePatch::note_id)
                                 .required("expected_revision", &KnowledgePatch::expected_revision)
                                 .defaulted("now", &KnowledgePatch::now, std::int64_t{0})
                                 .required("patch", &KnowledgePatch::patch);
  return record;
}

// scope is the only member a caller must send. A missing limit becomes kDefaultQueryLimit, filter
// has a default of its own, and cursor can stay absent.
const json::Record<KnowledgeQuery>& KnowledgeQuery::json_record() {
  static const auto record = detail::request<KnowledgeQuery>("KnowledgeQuery")
                                 .required("scope", &KnowledgeQuery::scope)
                                 .defaulted("filter", &KnowledgeQuery::filter)
                                 .defaulted("limit", &KnowledgeQuery::limit, kDefaultQueryLimit)
                                 .optional("cursor", &KnowledgeQuery::cursor);
  return record;
}

// The options ask for unknown members to be skipped, the array form to be refused and absent
// members to be treated as null. This bears on title and sync_owner, the two optional members.
// KnowledgePageOut passes the same options, so a page and its items follow one rule.
const json::Record<KnowledgeItemOut>& KnowledgeItemOut::json_record() {
  using I = KnowledgeItemOut;
  static const auto record = json::Record<I>("KnowledgeItemOut", json::UnknownMembers::Skip,
                                             json::ArrayForm::Refused, json::AbsentMembers::Null)
                                 .required("id", &I::id)
                                 .optional("title", &I::title)
                                 .required("origin", &I::origin)
                                 .required("preview", &I::preview)
                                 .required("sync_state", &I::sync_state)
                                 .optional("sync_owner", &I::sync_owner)
                                 .required("event_at_ms", &I::event_at_ms)
                                 .required("classification_revision", &I::classification_revision)
                                 .required("classification", &I::classification);
  return record;
}

// next_cursor is optional, as cursor is in KnowledgeQuery, so a page can go out without one. total
// is a member of its own and is not computed from items here.
const json::Record<KnowledgePageOut>& KnowledgePageOut::json_record() {
  using P = KnowledgePageOut;
  static const auto record = json::Record<P>("KnowledgePageOut", json::UnknownMembers::Skip,
                                             json::ArrayForm::Refused, json::AbsentMembers::Null)
                                 .required("items", &P::items)
                                 .required("total", &P::total)
                                 .optional("next_cursor", &P::next_cursor);
  return record;
}

std::string answer_text(const KnowledgePageOut& page) {
  return KnowledgePageOut::json_record().to_text(page);
}

namespace answer {

json::Tree exists(bool exists) { return detail::one("exists", exists); }

json::Tree classification(const knowledge::Classification& found) {
  return detail::one("classification", knowledge::to_tree(found));
}

// The classification is converted and passed on whether or not the patch was applied, so the
// caller has to supply one in both cases.
json::Tree patched(bool applied, const knowledge::Classification& classification) {
  return detail::change(applied, "classification", knowledge::to_tree(classification));
}

}  // namespace answer

}  // namespace quendrile::wire
