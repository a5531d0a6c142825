/*
 * Builds the transcript of a recording from its segments and speaker assignments, and ties a
 * summary to the text it was made from. build_transcript produces the plain text, the text with
 * speaker labels and the digest of the latter; summary_stale compares that digest and the revision
 * with those in the stored provenance. The remaining code maps summary fields and provenance to
 * and from JSON and writes results out as trees. Segments and assignments are matched by position,
 * not by id.
 */
#include "core/note/recording/summary.h"

#include "core/note/recording/rules.h"
#include "core/note/recording/sha256.h"

namespace quendrile::note::local_recording {
namespace {

using json::ArrayForm;
using json::UnknownMembers;

json::Tree text_or_null(const std::optional<std::string>& text) {
  return text ? json::Tree(*text) : json::Tree(nullptr);
}

}  // namespace

// The record is built on the first call and shared afterwards; C++ runs the initialiser of a
// static local once even when several threads arrive together.
const json::Record<SummaryFields>& SummaryFields::json_record() {
  static const auto record =
      json::Record<SummaryFields>("SummaryFields", UnknownMembers::Refuse,
                                  ArrayForm::TrailingOmittable, json::AbsentMembers::Null)
          .required("summary", &SummaryFields::summary)
          .optional("todo", &SummaryFields::todo)
          .optional("decisions", &SummaryFields::decisions)
          .optional("outline", &SummaryFields::outline);
  return record;
}

// Merges the summary into the note's fields. summary is overwritten each time, while an absent
// list leaves its key as it was; a list that is present but empty does replace the old value.
void apply(const SummaryFields& fields, std::map<std::string, json::Tree>& note_fields) {
  note_fields["summary"] = fields.summary;
  const auto put = [&note_fields](const char* key, const auto& list) {
    if (list) note_fields[key] = json::Tree(*list);
  };
  put("todo", fields.todo);
  put("decisions", fields.decisions);
  put("outline", fields.outline);
}

const json::Record<SummaryProvenance>& SummaryProvenance::json_record() {
  static const auto record =
      json::Record<SummaryProvenance>("SummaryProvenance", UnknownMembers::Refuse,
                                      ArrayForm::EveryPosition, json::AbsentMembers::Null)
          .required("request_id", &SummaryProvenance::request_id)
          .optional("org_id", &SummaryProvenance::org_id)
          .optional("dept_id", &SummaryProvenance::dept_id)
          .required("source_version", &SummaryProvenance::source_version)
          .required("transcript_digest", &SummaryProvenance::transcript_digest)
          .required("transcript_revision", &SummaryProvenance::transcript_revision)
          .required("template_ref", &SummaryProvenance::template_ref)
          .required("template_version", &SummaryProvenance::template_version)
          .required("depth_snapshot", &SummaryProvenance::depth_snapshot)
          .required("provider", &SummaryProvenance::provider)
          .required("model", &SummaryProvenance::model)
          .required("needs_review", &SummaryProvenance::needs_review);
  return record;
}

std::string to_stored_text(const SummaryProvenance& provenance) {
  return SummaryProvenance::json_record().to_text(provenance);
}

// summary_stale takes a json::Error from here to mean that the summary is out of date.
SummaryProvenance provenance_from_stored_text(std::string_view text) {
  return SummaryProvenance::json_record().from_text(text);
}

// One id serves for both fields, so it is copied into recording_id before it is moved into
// note_id; in the other order recording_id would get a moved-from string. Fields not set here keep
// the defaults of Status.
Status Status::never_started(std::string note_id, std::string audio_sha256) {
  Status status;
  status.recording_id = note_id;
  status.note_id = std::move(note_id);
  status.audio_sha256 = std::move(audio_sha256);
  return status;
}

// Takes the highest speaker number instead of counting distinct ids. For turns that passed
// diarization_problem the two agree, since their numbers run from 1 without gaps: spk-1, spk-2,
// spk-1 gives 2. Ids that speaker_number refuses are skipped, and an empty list gives 0.
std::uint64_t speaker_count(const std::vector<DiarizationTurn>& turns) {
  std::uint64_t highest = 0;
  for (const DiarizationTurn& turn : turns)
    if (const auto n = speaker_number(turn.speaker); n && *n > highest) highest = *n;
  return highest;
}

// A newline stands between segments, with none added after the last; no segments give an empty
// text.
std::string transcript_text(const std::vector<WindowSegment>& segments) {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '\n';
    out += segments[i].text;
  }
  return out;
}

// Puts a speaker label before each segment: "Hello" assigned to "spk-2" becomes "Speaker 2:
// Hello". Without diarization the result equals transcript_text, with no labels at all.
std::string summary_text(const std::vector<WindowSegment>& segments,
                         const std::optional<DiarizationInfo>& diarization) {
  if (!diarization) return transcript_text(segments);
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '\n';
    // assignments may be shorter than segments; a segment past its end is labelled as an unknown
    // speaker.
    const SpeakerAssignment* assignment =
        i < diarization->assignments.size() ? &diarization->assignments[i] : nullptr;
    if (assignment && assignment->speaker) {
      const std::string& id = *assignment->speaker;
      out += "Speaker ";
      // Cuts off the four characters of "spk-". The length test keeps substr from throwing on a
      // shorter id.
      out += id.size() > 4 ? std::string_view(id).substr(4) : std::string_view();
    } else if (assignment && assignment->kind == SpeakerKind::Mixed) {
      out += "Mixed speakers";
    } else {
      out += "Unknown speaker";
    }
    out += ": ";
    out += segments[i].text;
  }
  return out;
}

// build_transcript passes the labelled text, so a changed speaker label changes the digest even
// when the spoken words stay the same.
std::string transcript_digest(std::string_view summary_text) { return sha256_hex(summary_text); }

// Without stored provenance the answer is false. Provenance that cannot be read counts as stale,
// because its revision and digest cannot be compared. Otherwise a difference in either one is
// enough.
bool summary_stale(const std::optional<std::string>& stored_provenance, std::int64_t revision,
                   std::string_view transcript_digest) {
  if (!stored_provenance) return false;
  try {
    const SummaryProvenance provenance = provenance_from_stored_text(*stored_provenance);
    return provenance.transcript_revision != revision ||
           provenance.transcript_digest != transcript_digest;
  } catch (const json::Error&) {
    return true;
  }
}

// Takes its inputs by value and moves them into the result. The texts are made from segments and
// diarization before those are moved, and the digest has to exist before summary_stale is asked.
Transcript build_transcript(Status status, std::vector<WindowSegment> segments,
                            std::optional<DiarizationInfo> diarization,
                            const std::optional<std::string>& stored_provenance) {
  for (std::size_t i = 0; i < segments.size(); ++i) {
    WindowSegment& segment = segments[i];
    // The channel is cleared in all cases. The speaker is replaced just when there is diarization,
    // and then a segment whose assignment is missing or not of kind Speaker ends up with none.
    segment.channel.reset();
    if (diarization) {
      const bool assigned = i < diarization->assignments.size() &&
                            diarization->assignments[i].kind == SpeakerKind::Speaker;
      segment.speaker = assigned ? diarization->assignments[i].speaker : std::nullopt;
    }
  }
  Transcript out;
  out.text = transcript_text(segments);
  out.summary_text = summary_text(segments, diarization);
  out.transcript_digest = transcript_digest(out.summary_text);
  out.revision = status.revision;
  out.done = status.done;
  out.source_version = std::move(status.source_version);
  out.algorithm_version = std::move(status.algorithm_version);
  out.model_version = std::move(status.model_version);
  out.summary_stale = summary_stale(stored_provenance, out.revision, out.transcript_digest);
  out.segments = std::move(segments);
  out.diarization = std::move(diarization);
  return out;
}

// Optional values that are absent are written as null instead of being left out, so the set of
// keys is the same for each status.
json::Tree to_tree(const Status& status) {
  json::Tree out = json::Tree::object();
  out["note_id"] = status.note_id;
  out["recording_id"] = status.recording_id;
  out["audio_sha256"] = status.audio_sha256;
  out["generation"] = status.generation;
  out["revision"] = status.revision;
  out["next_sample"] = status.next_sample;
  out["total_samples"] =
      status.total_samples ? json::Tree(*status.total_samples) : json::Tree(nullptr);
  out["source_version"] = text_or_null(status.source_version);
  out["algorithm_version"] = text_or_null(status.algorithm_version);
  out["model_version"] = text_or_null(status.model_version);
  out["done"] = status.done;
  out["cancelled"] = status.cancelled;
  return out;
}

json::Tree to_tree(const SpeakerAssignment& assignment) {
  json::Tree out = json::Tree::object();
  out["segment_id"] = assignment.segment_id;
  out["speaker"] = text_or_null(assignment.speaker);
  out["kind"] = std::string(names::of(assignment.kind));
  return out;
}

json::Tree to_tree(const std::vector<SpeakerAssignment>& assignments) {
  json::Tree out = json::Tree::array();
  for (const SpeakerAssignment& assignment : assignments) out.push_back(to_tree(assignment));
  return out;
}

// turn_count and speaker_count are written as stored in info, not worked out again from the
// assignments.
json::Tree to_tree(const DiarizationInfo& info) {
  json::Tree out = json::Tree::object();
  out["algorithm_version"] = info.algorithm_version;
  out["model_version"] = info.model_version;
  out["turn_count"] = info.turn_count;
  out["speaker_count"] = info.speaker_count;
  out["assignments"] = to_tree(info.assignments);
  return out;
}

// Nothing is recomputed here: the digest and summary_stale are the values already held by the
// transcript, so they are as current as its last build.
json::Tree to_tree(const Transcript& transcript) {
  json::Tree segments = json::Tree::array();
  for (const WindowSegment& segment : transcript.segments) segments.push_back(to_tree(segment));
  json::Tree out = json::Tree::object();
  out["text"] = transcript.text;
  out["summary_text"] = transcript.summary_text;
  out["segments"] = std::move(segments);
  out["revision"] = transcript.revision;
  out["transcript_digest"] = transcript.transcript_digest;
  out["done"] = transcript.done;
  out["source_version"] = text_or_null(transcript.source_version);
  out["algorithm_version"] = text_or_null(transcript.algorithm_version);
  out["model_version"] = text_or_null(transcript.model_version);
  out["diarization"] = transcript.diarization ? to_tree(*transcript.diarization) : json::Tree();
  out["summary_stale"] = transcript.summary_stale;
  return out;
}

}  // namespace quendrile::note::local_recording
