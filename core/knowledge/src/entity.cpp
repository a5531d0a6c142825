/*
 * Binds entities, select options and custom field definitions to JSON, and turns a list of field
 * ids into their definitions. Each type has one record table that names its members, and the
 * to_tree functions go through that same table. Option lists also have a text form, written by
 * options_to_json and read back by options_from_json. The lookup by id takes the row source as a
 * callback, so nothing here knows where the definitions are kept.
 */
#include "core/knowledge/entity.h"

namespace quendrile::knowledge {

const json::Enumeration<EntityKind>& json_enumeration(json::Tag<EntityKind>) {
  static const json::Enumeration<EntityKind> e("EntityKind");
  return e;
}

const json::Enumeration<FieldKind>& json_enumeration(json::Tag<FieldKind>) {
  static const json::Enumeration<FieldKind> e("FieldKind");
  return e;
}

// The table is a function-local static: it is built once, on the first call, even when threads
// race for it, and the returned reference stays valid afterwards.
const json::Record<Entity>& Entity::json_record() {
  static const auto record = json::Record<Entity>("Entity")
                                 .defaulted("id", &Entity::id)
                                 .required("kind", &Entity::kind)
                                 .required("name", &Entity::name)
                                 .defaulted("revision", &Entity::revision)
                                 .defaulted("archived", &Entity::archived);
  return record;
}

const json::Record<FieldOption>& FieldOption::json_record() {
  static const auto record = json::Record<FieldOption>("FieldOption")
                                 .required("id", &FieldOption::id)
                                 .required("label", &FieldOption::label)
                                 .defaulted("archived", &FieldOption::archived);
  return record;
}

const json::Record<FieldDefinition>& FieldDefinition::json_record() {
  using F = FieldDefinition;
  static const auto record = json::Record<F>("FieldDefinition")
                                 .defaulted("id", &F::id)
                                 .required("name", &F::name)
                                 .required("kind", &F::kind)
                                 .defaulted("options", &F::options)
                                 .defaulted("revision", &F::revision)
                                 .defaulted("archived", &F::archived);
  return record;
}

json::Tree to_tree(const Entity& entity) { return Entity::json_record().to_tree(entity); }

json::Tree to_tree(const FieldDefinition& definition) {
  return FieldDefinition::json_record().to_tree(definition);
}

json::Tree to_tree(const FieldOption& option) { return FieldOption::json_record().to_tree(option); }

std::string options_to_json(const std::vector<FieldOption>& options) {
  json::Writer writer;
  json::write_value(writer, options);
  return writer.take();
}

std::vector<FieldOption> options_from_json(std::string_view text) {
  return json::from_text<std::vector<FieldOption>>(text);
}

// The id is copied into the message, so the exception does not depend on the caller's text staying
// alive.
FieldRowMissing::FieldRowMissing(std::string_view id)
    : std::runtime_error("no custom field row for id " + std::string(id)) {}

// The result matches ids by position: {"a","b","a"} calls the callback three times and gives three
// definitions, the first and last for the same field. No ids give an empty result.
std::vector<FieldDefinition> field_definitions_by_id(
    const std::vector<std::string>& ids,
    const std::function<std::optional<FieldDefinition>(std::string_view id)>& field) {
  std::vector<FieldDefinition> definitions;
  definitions.reserve(ids.size());
  for (const std::string& id : ids) {
    std::optional<FieldDefinition> definition = field(id);
    // A missing row ends the whole call instead of being skipped, which would shift the later
    // definitions against their ids. The test must also stay ahead of the dereference below.
    if (!definition) throw FieldRowMissing(id);
    definitions.push_back(std::move(*definition));
  }
  return definitions;
}

}  // namespace quendrile::knowledge
