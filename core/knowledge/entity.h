// The scope's directory of people, companies and departments (`Entity`) and the user's
// custom fields (`FieldDefinition` with its `FieldOption` choices), with their JSON forms.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quendrile::knowledge {

enum class EntityKind { Person, Company, Department };
constexpr auto name_table(names::Of<EntityKind>) {
  return names::table<EntityKind>({{EntityKind::Person, "person"},
                                   {EntityKind::Company, "company"},
                                   {EntityKind::Department, "department"}});
}
const json::Enumeration<EntityKind>& json_enumeration(json::Tag<EntityKind>);

// Its names are also the texts kept in the store's rows.
enum class FieldKind { Text, Number, Date, SingleSelect, MultiSelect, Person, Company };
constexpr auto name_table(names::Of<FieldKind>) {
  return names::table<FieldKind>({{FieldKind::Text, "text"},
                                  {FieldKind::Number, "number"},
                                  {FieldKind::Date, "date"},
                                  {FieldKind::SingleSelect, "single_select"},
                                  {FieldKind::MultiSelect, "multi_select"},
                                  {FieldKind::Person, "person"},
                                  {FieldKind::Company, "company"}});
}
const json::Enumeration<FieldKind>& json_enumeration(json::Tag<FieldKind>);

struct Entity {
  std::string id;  // empty: not stored yet
  EntityKind kind = EntityKind::Person;
  std::string name;
  std::int64_t revision = 0;
  bool archived = false;

  friend bool operator==(const Entity&, const Entity&) = default;
  static const json::Record<Entity>& json_record();
};

struct FieldOption {
  std::string id;
  std::string label;
  bool archived = false;

  friend bool operator==(const FieldOption&, const FieldOption&) = default;
  static const json::Record<FieldOption>& json_record();
};

struct FieldDefinition {
  std::string id;  // empty: not stored yet
  std::string name;
  FieldKind kind = FieldKind::Text;
  std::vector<FieldOption> options;
  std::int64_t revision = 0;
  bool archived = false;

  friend bool operator==(const FieldDefinition&, const FieldDefinition&) = default;
  static const json::Record<FieldDefinition>& json_record();
};

// Answer values: every key present, keys in ascending byte order.
json::Tree to_tree(const Entity& entity);
json::Tree to_tree(const FieldDefinition& definition);
json::Tree to_tree(const FieldOption& option);

// Stored options text: a compact array of objects keyed "id", "label", "archived".
std::string options_to_json(const std::vector<FieldOption>& options);
// Reads stored options text: one whole JSON array, white space around it allowed.
// Throws json::Error with the line and column.
std::vector<FieldOption> options_from_json(std::string_view text);

// Thrown by field_definitions_by_id when an id has no row (it vanished after the ids were
// listed); the store reports it as its invalid-query failure.
class FieldRowMissing : public std::runtime_error {
 public:
  explicit FieldRowMissing(std::string_view id);
};

// Reads the field definitions of `ids`, one per id in the order of the ids, with the store's
// row reader `field` (the definition of one id, none when the scope has no row with that
// id; a failure it throws is passed on). An id without a row throws FieldRowMissing. No
// partial list is ever returned.
std::vector<FieldDefinition> field_definitions_by_id(
    const std::vector<std::string>& ids,
    const std::function<std::optional<FieldDefinition>(std::string_view id)>& field);

}  // namespace quendrile::knowledge
