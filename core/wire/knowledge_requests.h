// Members of the knowledge classification and query requests, each naming its scope, and the
// writers of their answers (the query page in declaration order, the others with sorted keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/knowledge/knowledge.h"

namespace quendrile::wire {

struct KnowledgeExists {
  knowledge::Scope scope;
  static const json::Record<KnowledgeExists>& json_record();
};

struct KnowledgeGet {
  knowledge::Scope scope;
  std::string note_id;
  static const json::Record<KnowledgeGet>& json_record();
};

// knowledge_patch. `now` is Unix milliseconds; ranges are the knowledge store's to check.
struct KnowledgePatch {
  knowledge::Scope scope;
  std::string note_id;
  std::int64_t expected_revision = 0;
  std::int64_t now = 0;
  knowledge::ClassificationPatch patch;
  static const json::Record<KnowledgePatch>& json_record();
};

inline constexpr std::uint64_t kDefaultQueryLimit = 50;

// knowledge_query: no cursor asks for the first page.
struct KnowledgeQuery {
  knowledge::Scope scope;
  knowledge::KnowledgeFilter filter;
  std::uint64_t limit = kDefaultQueryLimit;
  std::optional<knowledge::KnowledgeCursor> cursor;
  static const json::Record<KnowledgeQuery>& json_record();
};

// One note of a query page.
struct KnowledgeItemOut {
  std::string id;
  std::optional<std::string> title;  // written as null when none
  std::string origin;
  std::string preview;
  std::string sync_state;
  std::optional<std::string> sync_owner;  // written as null when none
  std::int64_t event_at_ms = 0;
  std::int64_t classification_revision = 0;
  knowledge::Classification classification;
  static const json::Record<KnowledgeItemOut>& json_record();
};

// One page of a query: `total` counts the matches over all pages; no next cursor after the
// last page (written as null).
struct KnowledgePageOut {
  std::vector<KnowledgeItemOut> items;
  std::uint64_t total = 0;
  std::optional<knowledge::KnowledgeCursor> next_cursor;
  static const json::Record<KnowledgePageOut>& json_record();
};

// The query answer as sent: compact, every object's members in declaration order.
std::string answer_text(const KnowledgePageOut& page);

// Answers of the other requests, as value trees (written with their keys in byte order).
namespace answer {
json::Tree exists(bool exists);                                     // {exists}
json::Tree classification(const knowledge::Classification& found);  // {classification}
// {applied, classification, conflict}: the new one when applied, else the stored one.
json::Tree patched(bool applied, const knowledge::Classification& classification);
}  // namespace answer

}  // namespace quendrile::wire
