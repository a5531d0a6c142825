/*
 * Checks a filter against fixed limits on sizes, operators and ids. A refusal is a short text
 * naming the first rule broken, and no value means the filter passed. Lists of plain strings share
 * one check, while custom predicates are checked one by one.
 */
#include <array>
#include <string_view>

#include "core/knowledge/checks.h"

namespace quendrile::knowledge {
namespace {

constexpr std::size_t kMaxQueryBytes = 512;
constexpr std::size_t kMaxListEntries = 100;
constexpr std::size_t kMaxEntryBytes = 128;
constexpr std::size_t kMaxPredicates = 100;
constexpr std::size_t kMaxValueBytes = 4096;

constexpr std::array<std::string_view, 5> kOperators = {"eq", "gte", "lte", "contains", "is_empty"};

Refusal check_list(std::string_view name, const std::vector<std::string>& list) {
  // The limits are spelled out in the messages too, so a change to a constant needs the same
  // change in its text.
  if (list.size() > kMaxListEntries) return std::string(name) + ": more than 100 entries";
  for (const std::string& entry : list)
    if (entry.empty() || entry.size() > kMaxEntryBytes)
      return std::string(name) + ": entry not 1 to 128 bytes";
  return std::nullopt;
}

Refusal check_predicate(const CustomPredicate& predicate) {
  bool known = false;
  for (const std::string_view op : kOperators) known = known || predicate.op == op;
  if (!known) return "custom: unknown operator";
  if (!is_plain_id(predicate.field_id)) return "custom: field id not plain";
  // The size is that of the compact JSON text, so quotes and escapes count: a string of 4094 plain
  // ASCII letters takes 4096 bytes and passes, one more is refused.
  if (predicate.value && json::write_compact(*predicate.value).size() > kMaxValueBytes)
    return "custom: value over 4096 bytes";
  return std::nullopt;
}

}  // namespace

bool is_plain_id(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Refusal validate_filter(const KnowledgeFilter& filter) {
  // The bounds are compared when both are given, and equal bounds pass.
  if (filter.from_ms && filter.to_ms && *filter.to_ms < *filter.from_ms)
    return "to_ms before from_ms";
  // Bytes are counted, not characters: 170 Hangul syllables of three bytes each make 510 and fit,
  // 171 do not.
  if (filter.query && filter.query->size() > kMaxQueryBytes) return "query over 512 bytes";
  if (auto r = check_list("person_ids", filter.person_ids)) return r;
  if (auto r = check_list("company_ids", filter.company_ids)) return r;
  if (auto r = check_list("company_roles", filter.company_roles)) return r;
  if (auto r = check_list("department_ids", filter.department_ids)) return r;
  if (auto r = check_list("tags", filter.tags)) return r;
  if (filter.custom.size() > kMaxPredicates) return "custom: more than 100 predicates";
  for (const CustomPredicate& predicate : filter.custom)
    if (auto r = check_predicate(predicate)) return r;
  return std::nullopt;
}

}  // namespace quendrile::knowledge
