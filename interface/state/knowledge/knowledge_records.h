// The records of the knowledge board decoded from the store's answers (rows, classifications,
// entities, custom fields, saved views), the filter of queries and views, and the two
// knowledge errors. Decoding is strict: a missing or ill-typed required member is a TypeError.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/native/store_records.h"
#include "platform/channel/value.h"

namespace quendrile::ui::state {

// A change was refused: the stored record changed since it was read.
class KnowledgeConflict : public std::runtime_error {
 public:
  KnowledgeConflict() : std::runtime_error("knowledge_conflict") {}
};

// The repository's scope stopped being current; nothing was sent or the answer was dropped.
class KnowledgeScopeExpired : public std::runtime_error {
 public:
  KnowledgeScopeExpired() : std::runtime_error("knowledge_scope_expired") {}
};

// A value as a map (the empty map for null); a TypeError for anything else.
channel::Value::Map knowledgeMap(const channel::Value& value);
// A list of maps (the empty list for null); a TypeError for anything else or a non-map item.
std::vector<channel::Value::Map> knowledgeMaps(const channel::Value& value);

// The filter of a query or saved view, as the store takes it ("query", "from_ms", "to_ms",
// "person_ids", "company_ids", "company_roles", "department_ids", "tags", "custom"). A
// filter holds its own copy of the values: later changes to the source never reach it.
class KnowledgeFilter {
 public:
  KnowledgeFilter() = default;
  explicit KnowledgeFilter(channel::Value::Map values) : values_(std::move(values)) {}

  const channel::Value::Map& values() const { return values_; }
  channel::Value::Map toJson() const { return values_; }
  // "query" as text; empty when absent or null, a TypeError when it is anything else.
  std::string query() const;
  // Every value is null, the empty text or an empty list (false, 0 and any map count).
  bool isEmpty() const;
  KnowledgeFilter withQuery(std::string query) const;

  friend bool operator==(const KnowledgeFilter&, const KnowledgeFilter&) = default;

 private:
  channel::Value::Map values_;
};

// The classification of one note as stored.
struct KnowledgeClassification {
  std::int64_t revision = 0;
  std::optional<std::string> localDate;
  // Every other member ("event_at_ms", "people", "tags", "custom_values", ...).
  channel::Value::Map values;

  std::vector<std::string> tags() const;
  static KnowledgeClassification fromJson(const channel::Value::Map& map);
};

// One row of a query answer; the summary's createdAt holds the event time in milliseconds.
struct KnowledgeItem {
  native::NoteSummary summary;
  std::int64_t eventAtMs = 0;
  KnowledgeClassification classification;
  static KnowledgeItem fromJson(const channel::Value::Map& map);
};

// A person, company or department of a scope.
struct KnowledgeEntity {
  std::string id;
  std::string kind;
  std::string name;
  std::int64_t revision = 0;
  bool archived = false;
  static KnowledgeEntity fromJson(const channel::Value::Map& map);
};

// A custom field definition; options are the store's {"id", "label", "archived"} maps.
struct KnowledgeField {
  std::string id;
  std::string name;
  std::string kind;
  std::int64_t revision = 0;
  bool archived = false;
  std::vector<channel::Value::Map> options;
  static KnowledgeField fromJson(const channel::Value::Map& map);
};

struct KnowledgeView {
  std::string id;
  std::string name;
  std::int64_t revision = 0;
  KnowledgeFilter filter;
  static KnowledgeView fromJson(const channel::Value::Map& map);
};

}  // namespace quendrile::ui::state
