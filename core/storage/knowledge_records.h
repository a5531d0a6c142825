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

// The answer of a diarization apply: whether this call stored the turns, and the transcript.
struct DiarizationOutcome {
  bool applied = false;
  note::local_recording::Transcript transcript;

  friend bool operator==(const DiarizationOutcome&, const DiarizationOutcome&) = default;
};

// The speakers of a recording as the speaker view reads them.
struct SpeakerStatusDiarization {
  std::vector<note::local_recording::SpeakerAssignment> assignments;  // one per segment
  std::uint64_t turn_count = 0;
  std::uint64_t speaker_count = 0;

  friend bool operator==(const SpeakerStatusDiarization&,
                         const SpeakerStatusDiarization&) = default;
};

struct SpeakerStatus {
  std::optional<SpeakerStatusDiarization> diarization;  // none: no separation applied
  std::int64_t revision = 0;
  bool done = false;
  bool summary_stale = false;  // the stored summary names another revision

  friend bool operator==(const SpeakerStatus&, const SpeakerStatus&) = default;
};

}  // namespace quendrile::storage
