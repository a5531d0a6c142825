// Speaker assignment of transcript segments and the transcript and speaker status reads.
#include "core/storage/src/recording_transcript.h"

#include <algorithm>
#include <array>

#include "core/note/recording/rules.h"
#include "core/storage/store.h"

namespace quendrile::storage {

namespace rec = note::local_recording;

namespace recording_transcript {

namespace {

// Speakers are held as indices from 0 to kSpeakers - 1, one below the number in their id.
constexpr std::size_t kSpeakers = rec::kMaxSpeakers;

// The end is exclusive: a stretch that ends at 800 and one that starts at 800 share no time.
struct Interval {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  int speaker = -1;  // -1: two or more speakers at once
};

// Disjoint stretches of time in order, each with its one speaker or mixed; silence is left out.
std::vector<Interval> speech_intervals(const std::vector<StoredTurn>& turns) {
  // Each turn becomes a +1 at its start and a -1 at its end, and a sweep over the sorted events
  // cuts time wherever the set of speakers can change. Turns of spk-1 over 0-1000 and spk-2 over
  // 800-1500 give 0-800 for index 0, 800-1000 mixed and 1000-1500 for index 1.
  struct Event {
    std::uint64_t at;
    unsigned speaker;
    int delta;
  };
  std::vector<Event> events;
  for (const StoredTurn& turn : turns) {
    const std::optional<unsigned> number = rec::speaker_number(turn.speaker_id);
    if (!number) continue;
    // The number less one indexes the active array in the sweep, so this relies on speaker_number
    // giving only 1 to kMaxSpeakers.
    events.push_back({static_cast<std::uint64_t>(turn.start_ms), *number - 1, 1});
    events.push_back({static_cast<std::uint64_t>(turn.end_ms), *number - 1, -1});
  }
  // Sorting by time alone is enough, because events at the same time are applied as one group
  // before the next stretch is measured.
  std::sort(events.begin(), events.end(),
            [](const Event& a, const Event& b) { return a.at < b.at; });
  std::vector<Interval> intervals;
  // Counts, not flags, since turns of one speaker may overlap: with 0-1000 and 500-1500 the count
  // runs 1, 2, 1, 0, and the speaker stays active past 1000. They are signed because an end may be
  // applied before a start within a group.
  std::array<std::int64_t, kSpeakers> active{};
  std::uint64_t prev = 0;
  for (std::size_t i = 0; i < events.size();) {
    const std::uint64_t t = events[i].at;
    // The counts still describe the time before t here, so the stretch must be emitted before the
    // events at t are applied.
    if (t > prev) {
      int speaking = 0;
      int who = -1;
      for (std::size_t k = 0; k < kSpeakers; ++k) {
        if (active[k] > 0) {
          ++speaking;
          who = static_cast<int>(k);
        }
      }
      if (speaking > 0) intervals.push_back({prev, t, speaking == 1 ? who : -1});
    }
    // This inner loop is what advances i, and it takes at least one event each round. A turn of
    // zero length adds and removes itself here and leaves no stretch.
    for (; i < events.size() && events[i].at == t; ++i)
      active[events[i].speaker] += events[i].delta;
    prev = t;
  }
  return intervals;
}

}  // namespace

std::vector<rec::SpeakerAssignment> speaker_assignments(const std::vector<SegmentBounds>& segments,
                                                        const std::vector<StoredTurn>& turns) {
  const std::vector<Interval> intervals = speech_intervals(turns);
  std::vector<rec::SpeakerAssignment> out;
  out.reserve(segments.size());
  // The cursor only moves forward, past stretches that end at or before the segment's start.
  // Segments must therefore come in order of start time; an earlier one after a later one would
  // miss speech already skipped.
  std::size_t cursor = 0;
  for (const SegmentBounds& segment : segments) {
    const auto start = static_cast<std::uint64_t>(segment.start_ms);
    const auto end = static_cast<std::uint64_t>(segment.end_ms);
    while (cursor < intervals.size() && intervals[cursor].end <= start) ++cursor;
    std::array<std::uint64_t, kSpeakers> own{};
    std::uint64_t mixed = 0;
    // The scan uses its own index and leaves the cursor in place, as one stretch can reach into
    // the next segment: 0-5000 counts for both 0-2000 and 2000-5000.
    for (std::size_t i = cursor; i < intervals.size() && intervals[i].start < end; ++i) {
      const std::uint64_t from = std::max(intervals[i].start, start);
      const std::uint64_t to = std::min(intervals[i].end, end);
      // For a segment whose end is not after its start, the unsigned subtraction could wrap to a
      // huge value; such a segment gets 0 instead.
      const std::uint64_t overlap = to > from ? to - from : 0;
      if (intervals[i].speaker < 0) {
        mixed += overlap;
      } else {
        own[static_cast<std::size_t>(intervals[i].speaker)] += overlap;
      }
    }
    std::size_t best_k = 0;
    std::uint64_t total = 0;
    int heard = 0;
    for (std::size_t k = 0; k < kSpeakers; ++k) {
      total += own[k];
      if (own[k] > 0) ++heard;
      // On a tie the lower number stays, which never decides a name: two equal shares cannot reach
      // 80 %.
      if (own[k] > own[best_k]) best_k = k;
    }
    const std::uint64_t best = own[best_k];
    const std::uint64_t others = total - best;
    rec::SpeakerAssignment assignment{.segment_id = segment.segment_id,
                                      .speaker = std::nullopt,
                                      .kind = rec::SpeakerKind::Unknown};
    const std::uint64_t duration = end > start ? end - start : 0;
    // Multiplying instead of dividing keeps the limits exact, and they are inclusive. In a segment
    // of 2000 ms, 1700 of one speaker, 100 of others and 200 mixed pass, as 170000 >= 160000,
    // 10000 <= 20000 and 20000 <= 20000.
    if (start < end && 100 * best >= 80 * duration && 100 * others <= 10 * duration &&
        100 * mixed <= 10 * duration) {
      assignment.kind = rec::SpeakerKind::Speaker;
      assignment.speaker = "spk-" + std::to_string(best_k + 1);
    } else if (start < end && (mixed > 0 || heard >= 2)) {
      // Any overlapping speech or a second speaker is enough once the limits above fail, such as a
      // split of 1200 and 800 ms.
      assignment.kind = rec::SpeakerKind::Mixed;
    } else {
      // What remains is silence, one speaker heard for too little, such as 1200 of 2000 ms, or a
      // segment without a positive length.
      assignment.kind = rec::SpeakerKind::Unknown;
    }
    out.push_back(std::move(assignment));
  }
  return out;
}

std::vector<SegmentBounds> local_segment_bounds(sqlite::Connection& db, std::string_view note_id) {
  return db.query_list(
      "SELECT segment_id, start_ms, end_ms FROM recording_local_segments WHERE note_id = ?1 "
      "ORDER BY seq",
      [](const sqlite::Statement& row) {
        return SegmentBounds{row.get<std::string>(0), row.get<std::int64_t>(1),
                             row.get<std::int64_t>(2)};
      },
      note_id);
}

// The order is not needed for the assignments, since speech_intervals sorts the events itself.
std::vector<StoredTurn> local_turns(sqlite::Connection& db, std::string_view note_id) {
  return db.query_list(
      "SELECT start_ms, end_ms, speaker_id FROM recording_local_diarization_turns "
      "WHERE note_id = ?1 ORDER BY seq",
      [](const sqlite::Statement& row) {
        return StoredTurn{row.get<std::int64_t>(0), row.get<std::int64_t>(1),
                          row.get<std::string>(2)};
      },
      note_id);
}

// This is the highest number, not a count of distinct speakers: turns of spk-1 and spk-3 alone
// give 3.
std::uint64_t speaker_count(const std::vector<StoredTurn>& turns) {
  std::uint64_t count = 0;
  for (const StoredTurn& turn : turns) {
    if (auto number = rec::speaker_number(turn.speaker_id))
      count = std::max<std::uint64_t>(count, *number);
  }
  return count;
}

std::optional<rec::DiarizationInfo> applied_diarization(sqlite::Connection& db,
                                                        std::string_view note_id,
                                                        std::int64_t revision,
                                                        const std::vector<SegmentBounds>& bounds) {
  struct Row {
    std::string algorithm_version;
    std::string model_version;
    std::int64_t applied_revision;
  };
  const auto row = db.query_optional(
      "SELECT algorithm_version, model_version, applied_revision FROM recording_local_diarization "
      "WHERE note_id = ?1",
      [](const sqlite::Statement& r) {
        return Row{r.get<std::string>(0), r.get<std::string>(1), r.get<std::int64_t>(2)};
      },
      note_id);
  if (!row) return std::nullopt;
  // A checkpoint that adds a window raises the revision, so turns applied at an earlier one are
  // refused rather than matched to segments they may not cover.
  if (row->applied_revision != revision) throw StoreError::rejected();
  const std::vector<StoredTurn> turns = local_turns(db, note_id);
  // turn_count includes turns with an invalid speaker id, which the speaker count and the
  // assignments leave out.
  return rec::DiarizationInfo{.algorithm_version = row->algorithm_version,
                              .model_version = row->model_version,
                              .turn_count = turns.size(),
                              .speaker_count = speaker_count(turns),
                              .assignments = speaker_assignments(bounds, turns)};
}

std::optional<std::string> stored_provenance(sqlite::Connection& db, std::string_view note_id) {
  return db.query_optional(
      "SELECT payload FROM recording_local_summary_provenance WHERE note_id = ?1",
      [](const sqlite::Statement& row) { return row.get<std::string>(0); }, note_id);
}

rec::Transcript local_transcript(sqlite::Connection& db, std::string_view note_id,
                                 const rec::Status& status) {
  std::vector<rec::WindowSegment> segments = db.query_list(
      "SELECT segment_id, start_ms, end_ms, text FROM recording_local_segments WHERE note_id = ?1 "
      "ORDER BY seq",
      [](const sqlite::Statement& row) {
        return rec::WindowSegment{.id = row.get<std::string>(0),
                                  .start_ms = static_cast<std::uint64_t>(row.get<std::int64_t>(1)),
                                  .end_ms = static_cast<std::uint64_t>(row.get<std::int64_t>(2)),
                                  .text = row.get<std::string>(3),
                                  .speaker = std::nullopt,
                                  .channel = std::nullopt};
      },
      note_id);
  // The bounds come from the rows just read, so the assignments follow the same order as the
  // segments. They hold copies of the ids, which lets the segments be moved into the transcript
  // afterwards.
  std::vector<SegmentBounds> bounds;
  bounds.reserve(segments.size());
  for (const rec::WindowSegment& segment : segments) {
    bounds.push_back({segment.id, static_cast<std::int64_t>(segment.start_ms),
                      static_cast<std::int64_t>(segment.end_ms)});
  }
  std::optional<rec::DiarizationInfo> diarization =
      applied_diarization(db, note_id, status.revision, bounds);
  return rec::build_transcript(status, std::move(segments), std::move(diarization),
                               stored_provenance(db, note_id));
}

}  // namespace recording_transcript

rec::Transcript Store::recording_local_transcript_get(const knowledge::Scope& scope,
                                                      std::string_view note_id) {
  // The scope goes only into this call; local_transcript reads by note id alone.
  const rec::Status status = recording_local_status(scope, note_id);
  return recording_transcript::local_transcript(db_, note_id, status);
}

SpeakerStatus Store::recording_local_speaker_status(const knowledge::Scope& scope,
                                                    std::string_view note_id) {
  const rec::Status status = recording_local_status(scope, note_id);
  SpeakerStatus answer{.diarization = std::nullopt,
                       .revision = status.revision,
                       .done = status.done,
                       .summary_stale = false};
  const auto bounds = recording_transcript::local_segment_bounds(db_, note_id);
  // A separation stored for another revision makes this status read throw, as it does the
  // transcript read.
  if (auto info =
          recording_transcript::applied_diarization(db_, note_id, status.revision, bounds)) {
    answer.diarization = SpeakerStatusDiarization{.assignments = std::move(info->assignments),
                                                  .turn_count = info->turn_count,
                                                  .speaker_count = info->speaker_count};
  }
  // Without provenance summary_stale stays false. A summary made at revision 4 is reported stale
  // once the run is at 5.
  if (const auto payload = recording_transcript::stored_provenance(db_, note_id)) {
    try {
      answer.summary_stale =
          rec::provenance_from_stored_text(*payload).transcript_revision != status.revision;
    } catch (const json::Error&) {
      // Provenance that cannot be parsed counts as stale, so it does not fail the whole status
      // read.
      answer.summary_stale = true;
    }
  }
  return answer;
}

}  // namespace quendrile::storage
