/*
 * Binds the requests about knowledge entities, fields, views and the selected view to JSON keys,
 * and builds the answers to them. Each json_record() starts from detail::request, adds one entry
 * per member and keeps the result in a static built on the first call. The answer functions turn
 * knowledge objects into trees with knowledge::to_tree, then wrap lists through detail::one and
 * changes through detail::change. Upserts, archives and the view delete follow one pattern: scope,
 * then the object or its id, then expected_revision.
 */
#include "core/wire/catalogue_requests.h"

#include "core/wire/src/records.h"

namespace quendrile::wire {

// include_archived may be left out and then counts as false, so a caller has to ask for archived
// entities explicitly.
const json::Record<KnowledgeEntityList>& KnowledgeEntityList::json_record() {
  using R = KnowledgeEntityList;
  static const auto record = detail::request<R>("KnowledgeEntityList")
                                 .required("scope", &R::scope)
                                 .defaulted("include_archived", &R::include_archived, false);
  return record;
}

// expected_revision has no default, so a writer has to state which revision it means to change. It
// is only carried here; the comparison is up to the code that handles the request.
const json::Record<KnowledgeEntityUpsert>& KnowledgeEntityUpsert::json_record() {
  using R = KnowledgeEntityUpsert;
  static const auto record = detail::request<R>("KnowledgeEntityUpsert")
                                 .required("scope", &R::scope)
                                 .required("entity", &R::entity)
                                 .required("expected_revision", &R::expected_revision);
  return record;
}

// Names the entity by id alone, where the upsert carries the whole entity.
const json::Record<KnowledgeEntityArchive>& KnowledgeEntityArchive::json_record() {
  using R = KnowledgeEntityArchive;
  static const auto record = detail::request<R>("KnowledgeEntityArchive")
                                 .required("scope", &R::scope)
                                 .required("id", &R::id)
                                 .required("expected_revision", &R::expected_revision);
  return record;
}

const json::Record<KnowledgeFieldList>& KnowledgeFieldList::json_record() {
  using R = KnowledgeFieldList;
  static const auto record = detail::request<R>("KnowledgeFieldList")
                                 .required("scope", &R::scope)
                                 .defaulted("include_archived", &R::include_archived, false);
  return record;
}

// Same shape as KnowledgeEntityUpsert with the key field in place of entity. The changed()
// overloads answer with the same words, so request and answer keys should be changed together.
const json::Record<KnowledgeFieldUpsert>& KnowledgeFieldUpsert::json_record() {
  using R = KnowledgeFieldUpsert;
  static const auto record = detail::request<R>("KnowledgeFieldUpsert")
                                 .required("scope", &R::scope)
                                 .required("field", &R::field)
                                 .required("expected_revision", &R::expected_revision);
  return record;
}

const json::Record<KnowledgeFieldArchive>& KnowledgeFieldArchive::json_record() {
  using R = KnowledgeFieldArchive;
  static const auto record = detail::request<R>("KnowledgeFieldArchive")
                                 .required("scope", &R::scope)
                                 .required("id", &R::id)
                                 .required("expected_revision", &R::expected_revision);
  return record;
}

// There is no include_archived switch as for entities and fields, because views have a delete
// request here and no archive request.
const json::Record<KnowledgeViewList>& KnowledgeViewList::json_record() {
  using R = KnowledgeViewList;
  static const auto record = detail::request<R>("KnowledgeViewList").required("scope", &R::scope);
  return record;
}

const json::Record<KnowledgeViewSelectionGet>& KnowledgeViewSelectionGet::json_record() {
  using R = KnowledgeViewSelectionGet;
  static const auto record =
      detail::request<R>("KnowledgeViewSelectionGet").required("scope", &R::scope);
  return record;
}

// view_id may be absent, so a request can carry no view at all; view_selection expresses that
// state as null.
const json::Record<KnowledgeViewSelectionSet>& KnowledgeViewSelectionSet::json_record() {
  using R = KnowledgeViewSelectionSet;
  static const auto record = detail::request<R>("KnowledgeViewSelectionSet")
                                 .required("scope", &R::scope)
                                 .optional("view_id", &R::view_id);
  return record;
}

const json::Record<KnowledgeViewUpsert>& KnowledgeViewUpsert::json_record() {
  using R = KnowledgeViewUpsert;
  static const auto record = detail::request<R>("KnowledgeViewUpsert")
                                 .required("scope", &R::scope)
                                 .required("view", &R::view)
                                 .required("expected_revision", &R::expected_revision);
  return record;
}

const json::Record<KnowledgeViewDelete>& KnowledgeViewDelete::json_record() {
  using R = KnowledgeViewDelete;
  static const auto record = detail::request<R>("KnowledgeViewDelete")
                                 .required("scope", &R::scope)
                                 .required("id", &R::id)
                                 .required("expected_revision", &R::expected_revision);
  return record;
}

namespace answer {

// Entities are converted one by one in the order given, and an empty vector still gives an empty
// array under the key.
json::Tree entities(const std::vector<knowledge::Entity>& entities) {
  json::Tree list = json::Tree::array();
  for (const knowledge::Entity& e : entities) list.push_back(knowledge::to_tree(e));
  return detail::one("entities", std::move(list));
}

json::Tree fields(const std::vector<knowledge::FieldDefinition>& fields) {
  json::Tree list = json::Tree::array();
  for (const knowledge::FieldDefinition& f : fields) list.push_back(knowledge::to_tree(f));
  return detail::one("fields", std::move(list));
}

// No loop is needed, since knowledge::to_tree has an overload that takes the whole vector of
// views.
json::Tree views(const std::vector<knowledge::SavedView>& views) {
  return detail::one("views", knowledge::to_tree(views));
}

// The three overloads differ in the key, which the type of the second argument picks: entity,
// field or view. The object is converted and handed on whatever applied says, so the caller has to
// pass a meaningful one even when nothing was applied.
json::Tree changed(bool applied, const knowledge::Entity& entity) {
  return detail::change(applied, "entity", knowledge::to_tree(entity));
}

json::Tree changed(bool applied, const knowledge::FieldDefinition& field) {
  return detail::change(applied, "field", knowledge::to_tree(field));
}

json::Tree changed(bool applied, const knowledge::SavedView& view) {
  return detail::change(applied, "view", knowledge::to_tree(view));
}

// Both arms are made a json::Tree because the conditional needs one common type. With view_id "v1"
// the value is the string "v1"; with nullopt it is null.
json::Tree view_selection(const std::optional<std::string>& view_id) {
  return detail::one("view_id", view_id ? json::Tree(*view_id) : json::Tree(nullptr));
}

// The value is the constant true, so this answer fits only a selection that did take effect.
json::Tree selection_set() { return detail::one("applied", true); }

}  // namespace answer

}  // namespace quendrile::wire
