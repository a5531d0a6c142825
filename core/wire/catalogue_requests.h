// Members of the knowledge catalogue requests (entities, custom fields, saved views and the
// selected view of a scope) and the writers of their answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/knowledge/knowledge.h"

namespace quendrile::wire {

// Every `expected_revision` is the revision the sender last read, 0 for a record not stored
// yet; its range is the knowledge store's to check.

struct KnowledgeEntityList {
  knowledge::Scope scope;
  bool include_archived = false;
  static const json::Record<KnowledgeEntityList>& json_record();
};

struct KnowledgeEntityUpsert {
  knowledge::Scope scope;
  knowledge::Entity entity;  // an empty id asks for a new one
  std::int64_t expected_revision = 0;
  static const json::Record<KnowledgeEntityUpsert>& json_record();
};

struct KnowledgeEntityArchive {
  knowledge::Scope scope;
  std::string id;
  std::int64_t expected_revision = 0;
  static const json::Record<KnowledgeEntityArchive>& json_record();
};

struct KnowledgeFieldList {
  knowledge::Scope scope;
  bool include_archived = false;
  static const json::Record<KnowledgeFieldList>& json_record();
};

struct KnowledgeFieldUpsert {
  knowledge::Scope scope;
  knowledge::FieldDefinition field;  // an empty id asks for a new one
  std::int64_t expected_revision = 0;
  static const json::Record<KnowledgeFieldUpsert>& json_record();
};

struct KnowledgeFieldArchive {
  knowledge::Scope scope;
  std::string id;
  std::int64_t expected_revision = 0;
  static const json::Record<KnowledgeFieldArchive>& json_record();
};

struct KnowledgeViewList {
  knowledge::Scope scope;
  static const json::Record<KnowledgeViewList>& json_record();
};

struct KnowledgeViewSelectionGet {
  knowledge::Scope scope;
  static const json::Record<KnowledgeViewSelectionGet>& json_record();
};

// No view id clears the scope's selection.
struct KnowledgeViewSelectionSet {
  knowledge::Scope scope;
  std::optional<std::string> view_id;
  static const json::Record<KnowledgeViewSelectionSet>& json_record();
};

struct KnowledgeViewUpsert {
  knowledge::Scope scope;
  knowledge::SavedView view;  // an empty id asks for a new one
  std::int64_t expected_revision = 0;
  static const json::Record<KnowledgeViewUpsert>& json_record();
};

struct KnowledgeViewDelete {
  knowledge::Scope scope;
  std::string id;
  std::int64_t expected_revision = 0;
  static const json::Record<KnowledgeViewDelete>& json_record();
};

// Answers, as value trees (written with their keys in byte order). A change answer holds
// `applied`, `conflict` (its opposite) and the record: as written when applied, else the one
// the conflict names.
namespace answer {
json::Tree entities(const std::vector<knowledge::Entity>& entities);       // {entities}
json::Tree fields(const std::vector<knowledge::FieldDefinition>& fields);  // {fields}
json::Tree views(const std::vector<knowledge::SavedView>& views);          // {views}
json::Tree changed(bool applied, const knowledge::Entity& entity);  // {applied, conflict, entity}
json::Tree changed(bool applied, const knowledge::FieldDefinition& field);  // {..., field}
json::Tree changed(bool applied, const knowledge::SavedView& view);         // {..., view}
json::Tree view_selection(const std::optional<std::string>& view_id);       // {view_id}
json::Tree selection_set();                                                 // {applied: true}
}  // namespace answer

}  // namespace quendrile::wire
