// What a note is about: event time, people, companies, departments, tags and custom field
// values (`Classification`), and the patch that replaces them, with their JSON forms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quendrile::knowledge {

// Custom field id to the value given for that field; any JSON value, numbers keeping their
// class (an integer stays an integer, a real stays real). Keys in ascending byte order.
using CustomValues = std::map<std::string, json::Tree>;

// Same keys with values equal by json::equal (1 and 1.0 differ).
bool custom_values_equal(const CustomValues& a, const CustomValues& b);

// One person on a classification. The role is "internal", "external" or "unidentified";
// the record takes any text, the store refuses the others.
struct PersonRef {
  std::string entity_id;
  std::string role;
  std::optional<std::string> company_id;
  std::optional<std::string> department_id;

  friend bool operator==(const PersonRef&, const PersonRef&) = default;
  static const json::Record<PersonRef>& json_record();
};

// One company on a classification. The role is "own", "client", "partner" or "other".
struct CompanyRef {
  std::string entity_id;
  std::string role;

  friend bool operator==(const CompanyRef&, const CompanyRef&) = default;
  static const json::Record<CompanyRef>& json_record();
};

struct Classification {
  std::string note_id;
  std::int64_t revision = 0;  // 0: never classified
  std::optional<std::int64_t> event_at_ms;
  std::optional<std::string> timezone;
  std::optional<std::int32_t> utc_offset_minutes;
  std::optional<std::string> local_date;  // "YYYY-MM-DD", derived by the store
  std::vector<PersonRef> people;
  std::vector<CompanyRef> companies;
  std::vector<std::string> department_ids;
  std::vector<std::string> tags;
  CustomValues custom_values;

  friend bool operator==(const Classification& a, const Classification& b);
  static const json::Record<Classification>& json_record();
};

// The new content of a classification. Everything left out clears its field, except the
// tags: `tags` none leaves them unchanged, and a given `tags` needs `expected_tags`.
struct ClassificationPatch {
  std::optional<std::int64_t> event_at_ms;
  std::optional<std::string> timezone;
  std::optional<std::int32_t> utc_offset_minutes;
  std::vector<PersonRef> people;
  std::vector<CompanyRef> companies;
  std::vector<std::string> department_ids;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::vector<std::string>> expected_tags;
  CustomValues custom_values;

  friend bool operator==(const ClassificationPatch& a, const ClassificationPatch& b);
  static const json::Record<ClassificationPatch>& json_record();
};

// Reads a stored classification payload: one whole text, only white space after the
// value. Throws json::Error with the line and column.
Classification classification_from_json(std::string_view text);

// Compact text, all eleven keys in declaration order, absent values as null.
std::string to_json(const Classification& classification);
// Value tree for store answers (keys in ascending byte order at every level).
json::Tree to_tree(const Classification& classification);

// A note's tags column: one whole JSON array of strings, only white space after it. Throws
// json::Error with the line and column.
std::vector<std::string> tags_from_json(std::string_view text);
// Compact JSON array of strings, in list order.
std::string tags_to_json(const std::vector<std::string>& tags);

}  // namespace quendrile::knowledge
