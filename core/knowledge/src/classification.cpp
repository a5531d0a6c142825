/*
 * Ties the classification types to their JSON forms and defines when two of them are equal. Each
 * record type has one member table, and reading, text writing and tree building for a
 * classification all go through that same table, so a key is named in one place. Tags kept on
 * their own skip the tables and use the generic list reader and writer. Equality is written out by
 * hand for the two types that hold custom values, because those need the JSON comparison.
 */
#include "core/knowledge/classification.h"

namespace quendrile::knowledge {

bool custom_values_equal(const CustomValues& a, const CustomValues& b) {
  if (a.size() != b.size()) return false;
  // Both maps are sorted by key, so equal maps have the same key at each position and one pass in
  // step is enough. Only `i` is tested against its end; the size check above keeps `j` in range.
  // {"a":1,"b":2} against {"a":1,"c":2} fails at the second pair.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || !json::equal(i->second, j->second)) return false;
  return true;
}

const json::Record<PersonRef>& PersonRef::json_record() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const auto record =
      json::Record<PersonRef>("PersonRef", json::UnknownMembers::Skip,
                              json::ArrayForm::TrailingOmittable, json::AbsentMembers::Null)
          .required("entity_id", &PersonRef::entity_id)
          .required("role", &PersonRef::role)
          .optional("company_id", &PersonRef::company_id)
          .optional("department_id", &PersonRef::department_id);
  return record;
}

const json::Record<CompanyRef>& CompanyRef::json_record() {
  static const auto record =
      json::Record<CompanyRef>("CompanyRef", json::UnknownMembers::Skip,
                               json::ArrayForm::TrailingOmittable, json::AbsentMembers::Null)
          .required("entity_id", &CompanyRef::entity_id)
          .required("role", &CompanyRef::role);
  return record;
}

bool operator==(const Classification& a, const Classification& b) {
  // A field added to the struct must be added here too, or two values differing only in it compare
  // equal.
  return a.note_id == b.note_id && a.revision == b.revision && a.event_at_ms == b.event_at_ms &&
         a.timezone == b.timezone && a.utc_offset_minutes == b.utc_offset_minutes &&
         a.local_date == b.local_date && a.people == b.people && a.companies == b.companies &&
         a.department_ids == b.department_ids && a.tags == b.tags &&
         custom_values_equal(a.custom_values, b.custom_values);
}

const json::Record<Classification>& Classification::json_record() {
  using C = Classification;
  // The order of these calls is the key order of the compact text.
  static const auto record =
      json::Record<C>("Classification", json::UnknownMembers::Skip,
                      json::ArrayForm::TrailingOmittable, json::AbsentMembers::Null)
          .required("note_id", &C::note_id)
          .required("revision", &C::revision)
          .optional("event_at_ms", &C::event_at_ms)
          .optional("timezone", &C::timezone)
          .optional("utc_offset_minutes", &C::utc_offset_minutes)
          .optional("local_date", &C::local_date)
          .defaulted("people", &C::people)
          .defaulted("companies", &C::companies)
          .defaulted("department_ids", &C::department_ids)
          .defaulted("tags", &C::tags)
          .defaulted("custom_values", &C::custom_values);
  return record;
}

bool operator==(const ClassificationPatch& a, const ClassificationPatch& b) {
  return a.event_at_ms == b.event_at_ms && a.timezone == b.timezone &&
         a.utc_offset_minutes == b.utc_offset_minutes && a.people == b.people &&
         a.companies == b.companies && a.department_ids == b.department_ids && a.tags == b.tags &&
         a.expected_tags == b.expected_tags &&
         custom_values_equal(a.custom_values, b.custom_values);
}

const json::Record<ClassificationPatch>& ClassificationPatch::json_record() {
  using P = ClassificationPatch;
  // `tags` is optional here, not defaulted as in Classification, so that an absent list (leave
  // unchanged) stays distinct from an empty one (remove all).
  static const auto record =
      json::Record<P>("ClassificationPatch", json::UnknownMembers::Skip,
                      json::ArrayForm::TrailingOmittable, json::AbsentMembers::Null)
          .optional("event_at_ms", &P::event_at_ms)
          .optional("timezone", &P::timezone)
          .optional("utc_offset_minutes", &P::utc_offset_minutes)
          .defaulted("people", &P::people)
          .defaulted("companies", &P::companies)
          .defaulted("department_ids", &P::department_ids)
          .optional("tags", &P::tags)
          .optional("expected_tags", &P::expected_tags)
          .defaulted("custom_values", &P::custom_values);
  return record;
}

Classification classification_from_json(std::string_view text) {
  return Classification::json_record().from_text(text);
}

std::string to_json(const Classification& classification) {
  return Classification::json_record().to_text(classification);
}

json::Tree to_tree(const Classification& classification) {
  return Classification::json_record().to_tree(classification);
}

std::vector<std::string> tags_from_json(std::string_view text) {
  return json::from_text<std::vector<std::string>>(text);
}

std::string tags_to_json(const std::vector<std::string>& tags) {
  json::Writer writer;
  // Writes one string per tag between the brackets, so an empty list gives [] and not null.
  json::write_value(writer, tags);
  return writer.take();
}

}  // namespace quendrile::knowledge
