// Plain records that the store's reads answer: installed models, history entries, dictionary
// terms and replacement pairs, and the rule that splits a stored replacement list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::storage {

// One installed model pack (a row of `models`).
struct ModelInfo {
  std::string name;
  std::string version;
  std::string checksum;
  std::int64_t size_bytes = 0;
  std::int64_t installed_at = 0;

  bool operator==(const ModelInfo&) const = default;
};

// One dictation history row.
struct HistoryEntry {
  std::int64_t id = 0;
  std::string text;
  std::optional<std::string> raw;
  std::string lang;
  std::string mode;
  std::int64_t created_at = 0;  // Unix seconds

  bool operator==(const HistoryEntry&) const = default;
};

// One live personal-dictionary term.
struct DictEntry {
  std::int64_t id = 0;
  std::string lang;
  std::string term;
  std::optional<std::string> reading;
  std::optional<std::string> replaces;  // heard forms, one per line, as stored
  std::int64_t created_at = 0;          // Unix seconds

  bool operator==(const DictEntry&) const = default;
};

// The heard forms of a stored replacement list: its lines between line feeds, each trimmed of
// White_Space, blank lines left out (dictionary.cpp).
std::vector<std::string_view> heard_forms(std::string_view replaces);

// A heard form and the term that replaces it after recognition.
struct ReplacementPair {
  std::string heard;
  std::string term;

  bool operator==(const ReplacementPair&) const = default;
};

}  // namespace quendrile::storage
