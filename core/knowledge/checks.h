// The knowledge store's checks that need no database: the limits of a filter, whether a
// classification matches a filter, and the limits of a patch with injected lookups.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/knowledge/classification.h"
#include "core/knowledge/entity.h"
#include "core/knowledge/filter.h"

namespace quendrile::knowledge {

// Outcome of a check: none when it passes, else a short reason for logs and tests. The store
// reports every refusal the same way (its invalid-query failure) and never shows the reason.
using Refusal = std::optional<std::string>;

// The limits a filter must keep before the store uses it, checked in this order, the first
// broken one reported: "to_ms" not less than "from_ms"; "query" at most 512 bytes; each of
// the five text lists at most 100 entries of 1 to 128 bytes; at most 100 predicates, each
// with one of the five operators, a plain field id (1 to 128 bytes of ASCII letters, digits,
// "-" and "_") and a value of at most 4096 bytes of compact JSON.
Refusal validate_filter(const KnowledgeFilter& filter);

// Whether the classification (with the note's own tags) meets the filter's lists and every
// custom predicate. The query and the time range are not looked at here.
bool matches_classification(const KnowledgeFilter& filter, const Classification& classification);

// Whether one predicate holds for the classification's custom values.
bool predicate_holds(const CustomPredicate& predicate, const CustomValues& values);

// True for 1 to 128 bytes, each an ASCII letter, an ASCII digit, "-" or "_" (ids of views,
// cursors and custom fields as the store accepts them).
bool is_plain_id(std::string_view text);

// The store's lookups in the scope that a patch check needs. Both may throw the store's own
// failure, which the check passes on unchanged.
class PatchLookups {
 public:
  virtual ~PatchLookups() = default;
  // Whether the scope has an entity with this id and kind (archived ones count).
  virtual bool has_entity(std::string_view id, EntityKind kind) = 0;
  // Whether the scope has a custom field with this id whose kind accepts the value.
  virtual bool accepts_custom_value(std::string_view field_id, const json::Tree& value) = 0;
};

// Every limit of a patch, in this order: at most 100 people, companies, department ids,
// tags (when given) and custom values; a given time zone not blank, at most 64 bytes, free
// of NUL; the offset given exactly with a time zone and within -840 to 840; each person's
// role ("internal", "external", "unidentified") and entities; each company's role ("own",
// "client", "partner", "other") and entity; each department; each tag not blank, free of
// NUL and at most 64 bytes; each custom value. The local date is left to the store.
Refusal check_patch(const ClassificationPatch& patch, PatchLookups& lookups);

// Whether a custom value fits a field definition by its kind: text a string of at most 4096
// bytes; number any number; date a calendar date text; single_select one option id;
// multi_select an array of at most 100 option ids; person and company the id of an entity
// of that kind (`has_entity`, which should answer false when its lookup fails). Archived
// options and entities count; null and every other value are refused.
template <class HasEntity>
bool custom_value_fits(const FieldDefinition& definition, const json::Tree& value,
                       HasEntity&& has_entity);

// The date check of date fields: exactly 10 bytes "YYYY-MM-DD" of ASCII digits (no sign in any
// part) forming a real Gregorian date.
bool is_calendar_date(std::string_view text);

namespace detail {
// custom_value_fits for every kind but person and company; none for those two.
std::optional<bool> custom_value_fits_without_entities(const FieldDefinition& definition,
                                                       const json::Tree& value);
}  // namespace detail

template <class HasEntity>
bool custom_value_fits(const FieldDefinition& definition, const json::Tree& value,
                       HasEntity&& has_entity) {
  if (auto fits = detail::custom_value_fits_without_entities(definition, value)) return *fits;
  if (!value.is_string()) return false;
  const EntityKind kind =
      definition.kind == FieldKind::Person ? EntityKind::Person : EntityKind::Company;
  return has_entity(std::string_view(value.get_ref<const std::string&>()), kind);
}

}  // namespace quendrile::knowledge
