// The read side of on-device transcription: which speaker said each stored segment, and the
// transcript of a recording with its speakers, summary text and transcript digest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/note/recording/summary.h"
#include "core/storage/sqlite/connection.h"

namespace quendrile::storage::recording_transcript {

struct SegmentBounds {
  std::string segment_id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

struct StoredTurn {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string speaker_id;
};

// One assignment per segment, in order: the one speaker heard for at least 80 % of it with
// others and overlapping speech at most 10 % each, else "mixed" or "unknown". Turns with an
// invalid speaker id are ignored.
std::vector<note::local_recording::SpeakerAssignment> speaker_assignments(
    const std::vector<SegmentBounds>& segments, const std::vector<StoredTurn>& turns);

std::vector<SegmentBounds> local_segment_bounds(sqlite::Connection& db, std::string_view note_id);
std::vector<StoredTurn> local_turns(sqlite::Connection& db, std::string_view note_id);

// The highest N among the turns' valid speaker ids "spk-N"; 0 when none is valid.
std::uint64_t speaker_count(const std::vector<StoredTurn>& turns);

// The speaker separation applied at `revision`, with the assignments of the segments; none
// when there is none. Refused when a separation of another revision is stored.
std::optional<note::local_recording::DiarizationInfo> applied_diarization(
    sqlite::Connection& db, std::string_view note_id, std::int64_t revision,
    const std::vector<SegmentBounds>& bounds);

// The stored summary provenance text, if any.
std::optional<std::string> stored_provenance(sqlite::Connection& db, std::string_view note_id);

// The recording's transcript at the status's revision. Refused when the stored speaker turns
// belong to another revision.
note::local_recording::Transcript local_transcript(sqlite::Connection& db, std::string_view note_id,
                                                   const note::local_recording::Status& status);

}  // namespace quendrile::storage::recording_transcript
