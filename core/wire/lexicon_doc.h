// The lexicon document: the whole personal dictionary and every snippet of a device, removed
// ones included, as exchanged with the account's copy (read by lexicon_merge, written by export).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace quendrile::wire {

// The document format this system writes; documents up to it are merged.
inline constexpr std::uint32_t kLexiconSchema = 1;

// One dictionary term, live or removed; identified by language and text.
struct LexiconTermWire {
  std::string lang;
  std::string term;
  std::optional<std::string> reading;   // not written when none
  std::optional<std::string> replaces;  // heard forms, one per line; not written when none
  std::int64_t updated_at = 0;          // Unix seconds
  bool deleted = false;                 // always written
  friend bool operator==(const LexiconTermWire&, const LexiconTermWire&) = default;
  static const json::Record<LexiconTermWire>& json_record();
};

// One snippet, live or removed; identified by language and trigger.
struct LexiconSnippetWire {
  std::string lang;
  std::string trigger;
  std::string body;             // absent reads as empty; not written while empty
  std::int64_t updated_at = 0;  // Unix seconds
  bool deleted = false;         // always written
  friend bool operator==(const LexiconSnippetWire&, const LexiconSnippetWire&) = default;
  static const json::Record<LexiconSnippetWire>& json_record();
};

struct LexiconDoc {
  std::uint32_t schema = kLexiconSchema;
  std::vector<LexiconTermWire> terms;
  std::vector<LexiconSnippetWire> snippets;
  friend bool operator==(const LexiconDoc&, const LexiconDoc&) = default;
  static const json::Record<LexiconDoc>& json_record();
};

// The document as sent: compact, every object's members in declaration order.
std::string to_json(const LexiconDoc& doc);

// The failure text of a document newer than this system writes, or none when it may be merged:
// "lexicon schema {schema} is newer than this app (1) — update the app before syncing".
std::optional<std::string> newer_schema_failure(const LexiconDoc& doc);

}  // namespace quendrile::wire
