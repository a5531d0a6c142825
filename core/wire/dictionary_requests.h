// Members of the dictionary, snippet and lexicon-synchronisation requests and the writers of
// their answers (the lists answer with the rows of answers.h, the export with the document).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/storage/records.h"
#include "core/wire/lexicon_doc.h"

namespace quendrile::wire {

// Every `now` of these requests is Unix seconds; `lang` is a language code or "*".
struct DictAdd {
  std::string lang;
  std::string term;
  std::optional<std::string> reading;
  std::optional<std::string> replaces;  // heard forms, one per line
  std::int64_t now = 0;
  static const json::Record<DictAdd>& json_record();
};

struct CorrectionLearn {
  std::string lang;
  std::string before;
  std::string after;
  std::int64_t now = 0;
  static const json::Record<CorrectionLearn>& json_record();
};

struct DictCandidates {
  std::vector<std::string> titles;
  static const json::Record<DictCandidates>& json_record();
};

struct DictList {
  std::string lang;
  static const json::Record<DictList>& json_record();
};

struct DictRemove {
  std::int64_t id = 0;
  std::int64_t now = 0;
  static const json::Record<DictRemove>& json_record();
};

struct SnippetAdd {
  std::string lang;
  std::string trigger;
  std::string body;
  std::int64_t now = 0;
  static const json::Record<SnippetAdd>& json_record();
};

struct SnippetList {
  std::string lang;
  static const json::Record<SnippetList>& json_record();
};

struct SnippetRemove {
  std::int64_t id = 0;
  std::int64_t now = 0;
  static const json::Record<SnippetRemove>& json_record();
};

// A repeated id counts once per occurrence.
struct SnippetRecordFire {
  std::vector<std::int64_t> ids;
  std::int64_t now = 0;
  static const json::Record<SnippetRecordFire>& json_record();
};

// The pulled document, read whole while the request is parsed; its schema is checked before
// the merge (newer_schema_failure).
struct LexiconMerge {
  LexiconDoc remote;
  static const json::Record<LexiconMerge>& json_record();
};

struct LexiconConsentGet {
  std::string account;
  static const json::Record<LexiconConsentGet>& json_record();
};

struct LexiconConsentSet {
  std::string account;
  bool enabled = false;
  static const json::Record<LexiconConsentSet>& json_record();
};

struct LexiconClaim {
  std::string account;
  static const json::Record<LexiconClaim>& json_record();
};

// What a lexicon merge took in.
struct LexiconMergeCounts {
  std::uint64_t terms_taken = 0;
  std::uint64_t snippets_taken = 0;
  std::uint64_t rejected = 0;  // terms and snippets together
  bool push_needed = false;
};

// Answers of these requests, as value trees (written with their keys in byte order);
// dict_list and snippet_list answer with answer::entries (answers.h), the consent requests
// with answer::consent (sync_requests.h), lexicon_export with to_json(LexiconDoc).
namespace answer {
json::Tree row_id(std::int64_t id);                                      // {id}
json::Tree learned(const std::vector<storage::ReplacementPair>& pairs);  // {pairs: [{heard, term}]}
json::Tree candidates(const std::vector<std::string>& names);            // {candidates}
json::Tree removed(bool removed);                                        // {removed}
json::Tree recorded(std::uint64_t count);                                // {recorded}
json::Tree lexicon_merged(const LexiconMergeCounts& counts);  // {push_needed, rejected, ...}
json::Tree claimed(bool mine);                                // {mine}
}  // namespace answer

}  // namespace quendrile::wire
