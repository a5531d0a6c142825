/*
 * Gives filters, their custom predicates, paging cursors and saved views their JSON forms, and
 * predicates their equality. Each type's readers and writers share one static record table, so a
 * member added to a table reaches both directions. A saved view nests a filter by delegating to
 * the filter's own table. Reading does not apply the size and range limits of validate_filter, so
 * a caller that needs them has to run that check itself.
 */
#include "core/knowledge/filter.h"

namespace quendrile::knowledge {

bool operator==(const CustomPredicate& a, const CustomPredicate& b) {
  // Presence is compared along with the other members, so past this line the two values are either
  // both set or both absent, and testing a.value is enough before dereferencing both.
  if (a.field_id != b.field_id || a.op != b.op || a.value.has_value() != b.value.has_value())
    return false;
  return !a.value || json::equal(*a.value, *b.value);
}

const json::Record<CustomPredicate>& CustomPredicate::json_record() {
  using P = CustomPredicate;
  // The value is optional because "is_empty" needs none; predicate_holds answers false for the
  // other operators when it is absent.
  static const auto record =
      json::Record<P>("CustomPredicate", json::UnknownMembers::Skip,
                      json::ArrayForm::TrailingOmittable, json::AbsentMembers::Null)
          .required("field_id", &P::field_id)
          .required("op", &P::op)
          .optional("value", &P::value);
  return record;
}

const json::Record<KnowledgeFilter>& KnowledgeFilter::json_record() {
  using F = KnowledgeFilter;
  // No member is required, so an empty object reads as a filter without conditions.
  static const auto record =
      json::Record<F>("KnowledgeFilter", json::UnknownMembers::Skip,
                      json::ArrayForm::TrailingOmittable, json::AbsentMembers::Null)
          .optional("query", &F::query)
          .optional("from_ms", &F::from_ms)
          .optional("to_ms", &F::to_ms)
          .defaulted("person_ids", &F::person_ids)
          .defaulted("company_ids", &F::company_ids)
          .defaulted("company_roles", &F::company_roles)
          .defaulted("department_ids", &F::department_ids)
          .defaulted("tags", &F::tags)
          .defaulted("custom", &F::custom);
  return record;
}

const json::Record<KnowledgeCursor>& KnowledgeCursor::json_record() {
  using C = KnowledgeCursor;
  static const auto record =
      json::Record<C>("KnowledgeCursor", json::UnknownMembers::Skip,
                      json::ArrayForm::TrailingOmittable, json::AbsentMembers::Null)
          .required("event_at_ms", &C::event_at_ms)
          .required("id", &C::id);
  return record;
}

const json::Record<SavedView>& SavedView::json_record() {
  using V = SavedView;
  static const auto record =
      json::Record<V>("SavedView", json::UnknownMembers::Skip, json::ArrayForm::TrailingOmittable,
                      json::AbsentMembers::Null)
          .defaulted("id", &V::id)
          .required("name", &V::name)
          .field(
              "filter", json::Presence::Required,
              [](json::Reader& r, const json::Token& t, V& out) {
                // A view's filter is a nested object; the filter's array form is not taken here.
                const auto& filter = KnowledgeFilter::json_record();
                // The kind is tested before the read because the filter's table also accepts an
                // array: without this line ["x"] would be taken by position, as a filter whose
                // query is "x".
                if (t.kind != json::Kind::Object) r.fail_type(t, filter.expected());
                filter.read(r, t, out.filter);
              },
              nullptr,
              [](json::Writer& w, const V& in) {
                KnowledgeFilter::json_record().write(w, in.filter);
              })
          .defaulted("revision", &V::revision);
  return record;
}

KnowledgeFilter filter_from_json(std::string_view text) {
  return KnowledgeFilter::json_record().from_text(text);
}

std::string to_json(const KnowledgeFilter& filter) {
  return KnowledgeFilter::json_record().to_text(filter);
}

std::string to_json(const KnowledgeCursor& cursor) {
  return KnowledgeCursor::json_record().to_text(cursor);
}

json::Tree to_tree(const KnowledgeFilter& filter) {
  return KnowledgeFilter::json_record().to_tree(filter);
}

json::Tree to_tree(const SavedView& view) { return SavedView::json_record().to_tree(view); }

json::Tree to_tree(const std::vector<SavedView>& views) {
  // The tree starts as an explicit array so that an empty list of views still gives [] and not
  // null.
  json::Tree tree = json::Tree::array();
  for (const SavedView& view : views) tree.push_back(to_tree(view));
  return tree;
}

}  // namespace quendrile::knowledge
