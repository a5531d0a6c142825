// Knowledge queries: the filter with its custom-field predicates, the paging cursor and the
// saved view, with their JSON forms (stored filter text, answer values, cursor text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quendrile::knowledge {

// One condition on a custom field. The record takes any "op"; the store accepts "eq",
// "gte", "lte", "contains" and "is_empty".
struct CustomPredicate {
  std::string field_id;
  std::string op;
  std::optional<json::Tree> value;  // null reads as absent

  // Equal values by json::equal (1 and 1.0 differ).
  friend bool operator==(const CustomPredicate& a, const CustomPredicate& b);
  static const json::Record<CustomPredicate>& json_record();
};

// Every member may be absent; the empty filter selects every note of the scope.
struct KnowledgeFilter {
  std::optional<std::string> query;
  std::optional<std::int64_t> from_ms;  // inclusive
  std::optional<std::int64_t> to_ms;    // exclusive
  std::vector<std::string> person_ids;
  std::vector<std::string> company_ids;
  std::vector<std::string> company_roles;
  std::vector<std::string> department_ids;
  std::vector<std::string> tags;
  std::vector<CustomPredicate> custom;

  friend bool operator==(const KnowledgeFilter&, const KnowledgeFilter&) = default;
  static const json::Record<KnowledgeFilter>& json_record();
};

// The last note of a page: the next page starts strictly after it.
struct KnowledgeCursor {
  std::int64_t event_at_ms = 0;
  std::string id;

  friend bool operator==(const KnowledgeCursor&, const KnowledgeCursor&) = default;
  static const json::Record<KnowledgeCursor>& json_record();
};

struct SavedView {
  std::string id;  // empty: not stored yet
  std::string name;
  KnowledgeFilter filter;  // an object only, never the array form
  std::int64_t revision = 0;

  friend bool operator==(const SavedView&, const SavedView&) = default;
  static const json::Record<SavedView>& json_record();
};

// Stored filter text: one whole filter, only white space around it, at most 127 levels of
// nesting. Throws json::Error with the line and column.
KnowledgeFilter filter_from_json(std::string_view text);
// Compact text in declaration order, every key written, absent values as null.
std::string to_json(const KnowledgeFilter& filter);
std::string to_json(const KnowledgeCursor& cursor);

// Answer values: keys in ascending byte order at every level.
json::Tree to_tree(const KnowledgeFilter& filter);
json::Tree to_tree(const SavedView& view);
json::Tree to_tree(const std::vector<SavedView>& views);

}  // namespace quendrile::knowledge
