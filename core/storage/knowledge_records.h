// Records of the store's knowledge and recording operations: the outcome of a guarded knowledge
// write, the answer of a knowledge query and the answer of a window checkpoint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/knowledge/classification.h"
#include "core/knowledge/filter.h"
#include "core/note/recording/summary.h"

namespace quendrile::storage {

// A guarded knowledge write: applied with the record as written (its new revision), or a
// conflict with the record as stored now (or as submitted when no such record exists), in
// which case nothing was written.
template <typename Record>
struct KnowledgeMutation {
  bool applied = false;
  Record record;

  bool conflict() const { return !applied; }
  friend bool operator==(const KnowledgeMutation&, const KnowledgeMutation&) = default;
};

// One note of a knowledge query page.
struct KnowledgeItem {
  std::string id;
  std::optional<std::string> title;
  std::string origin;
  std::string preview;  // summary of meeting, call and ambient notes, else the text; 200 chars
  std::string sync_state;
  std::optional<std::string> sync_owner;  // the column, not the effective owner
  std::int64_t event_at_ms = 0;
  std::int64_t classification_revision = 0;  // 0: not classified in the scope
  knowledge::Classification classification;  // with the note's own tags

  friend bool operator==(const KnowledgeItem&, const KnowledgeItem&) = default;
};

struct QueryResult {
  std::vector<KnowledgeItem> items;
  std::uint64_t total = 0;  // matching notes over all pages
  std::optional<knowledge::KnowledgeCursor> next_cursor;

  friend bool operator==(const QueryResult&, const QueryResult&) = default;
};

// The answer of a window checkpoint: whether this call stored the window, and the progress.
struct CheckpointOutcome {
  bool applied = false;
  note::local_recording::Status status;

  friend bool operator==(const CheckpointOutcome&, const CheckpointOutcome&) = default;
};

}  // namespace quendrile::storage
