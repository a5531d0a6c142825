// Records of the snippet, lexicon-synchronisation and account-purge operations: snippet rows,
// the exported or pulled lexicon, what a merge took in and what a purge removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendrile::storage {

// One live snippet as the lists answer it.
struct SnippetEntry {
  std::int64_t id = 0;
  std::string lang;
  std::string trigger;
  std::string body;
  std::int64_t fired_count = 0;
  std::optional<std::int64_t> last_fired_at;  // Unix seconds; none until it first fires
  std::int64_t created_at = 0;                // Unix seconds

  bool operator==(const SnippetEntry&) const = default;
};

// One dictionary term of a lexicon copy, live or removed; keyed by (lang, term).
struct LexiconTerm {
  std::string lang;
  std::string term;
  std::optional<std::string> reading{};   // none for a removed term
  std::optional<std::string> replaces{};  // heard forms, one per line; none for a removed term
  std::int64_t updated_at = 0;            // Unix seconds
  bool deleted = false;

  bool operator==(const LexiconTerm&) const = default;
};

// One snippet of a lexicon copy, live or removed; keyed by (lang, trigger).
struct LexiconSnippet {
  std::string lang;
  std::string trigger;
  std::string body{};           // empty for a removed snippet
  std::int64_t updated_at = 0;  // Unix seconds
  bool deleted = false;

  bool operator==(const LexiconSnippet&) const = default;
};

// The whole dictionary and every snippet, removed ones included.
struct LexiconSnapshot {
  std::vector<LexiconTerm> terms{};
  std::vector<LexiconSnippet> snippets{};

  bool operator==(const LexiconSnapshot&) const = default;
};

// What a lexicon merge took in, and whether the account's copy lacks something of this device.
struct LexiconMergeResult {
  std::uint64_t terms_taken = 0;     // dictionary rows inserted or overwritten
  std::uint64_t snippets_taken = 0;  // snippet rows inserted or overwritten
  std::uint64_t rejected = 0;        // invalid remote items, terms and snippets together
  bool push_needed = false;

  bool operator==(const LexiconMergeResult&) const = default;
};

// What an account purge removed.
struct PurgeReport {
  std::uint64_t notes = 0;     // note rows deleted (rows removed by cascade not counted)
  std::uint64_t history = 0;   // dictation history rows of the account's dictation notes
  std::uint64_t lexicon = 0;   // dictionary plus snippet rows; 0 unless the lexicon was asked for
  bool owner_cleared = false;  // the dictation owner was this account and is now none

  bool operator==(const PurgeReport&) const = default;
};

}  // namespace quendrile::storage
