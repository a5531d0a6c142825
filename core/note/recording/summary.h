// Summary and progress records of on-device recording transcription: the summary and its
// provenance as read from store requests, and the progress and transcript answers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/names/names.h"
#include "core/note/recording/window.h"

namespace quendrile::note::local_recording {

// The parts of one summary; the three lists are copied unchanged into the note.
struct SummaryFields {
  std::string summary;
  std::optional<std::vector<json::Tree>> todo;
  std::optional<std::vector<json::Tree>> decisions;
  std::optional<std::vector<json::Tree>> outline;

  // Unknown keys refused; the array form holds 1 to 4 values. Written with every key,
  // absent lists as null.
  static const json::Record<SummaryFields>& json_record();
};

// Puts the summary into a note's `fields` map: "summary" always, each list only when
// present (an absent list leaves the map's entry as it was).
void apply(const SummaryFields& fields, std::map<std::string, json::Tree>& note_fields);

// Where an applied summary came from.
struct SummaryProvenance {
  std::string request_id;
  std::optional<std::string> org_id;
  std::optional<std::string> dept_id;
  std::string source_version;
  std::string transcript_digest;
  std::int64_t transcript_revision = 0;
  std::string template_ref;
  std::string template_version;
  json::Tree depth_snapshot;  // any value, null included
  std::string provider;
  std::string model;
  bool needs_review = false;

  // Unknown keys refused; the array form holds all twelve values.
  static const json::Record<SummaryProvenance>& json_record();
};

// The stored form: compact, all twelve keys in order, absent ids as null, the snapshot's
// object keys in ascending byte order.
std::string to_stored_text(const SummaryProvenance& provenance);
// Reads a stored text: only space, tab, line feed and carriage return may follow the
// value. Throws json::Error.
SummaryProvenance provenance_from_stored_text(std::string_view text);

// Progress of on-device transcription of one recording note.
struct Status {
  std::string note_id;
  std::string recording_id;
  std::string audio_sha256;
  std::int64_t generation = 0;
  std::int64_t revision = 0;
  std::uint64_t next_sample = 0;
  std::optional<std::uint64_t> total_samples;
  std::optional<std::string> source_version;
  std::optional<std::string> algorithm_version;
  std::optional<std::string> model_version;
  bool done = false;
  bool cancelled = false;

  friend bool operator==(const Status&, const Status&) = default;

  // The status of a recording whose processing was never started.
  static Status never_started(std::string note_id, std::string audio_sha256);
};

enum class SpeakerKind { Speaker, Mixed, Unknown };
constexpr auto name_table(names::Of<SpeakerKind>) {
  return names::table<SpeakerKind>({{SpeakerKind::Speaker, "speaker"},
                                    {SpeakerKind::Mixed, "mixed"},
                                    {SpeakerKind::Unknown, "unknown"}});
}

// The speaker chosen for one segment.
struct SpeakerAssignment {
  std::string segment_id;
  std::optional<std::string> speaker;  // "spk-N" when kind is Speaker
  SpeakerKind kind = SpeakerKind::Unknown;

  friend bool operator==(const SpeakerAssignment&, const SpeakerAssignment&) = default;
};

// The applied speaker separation.
struct DiarizationInfo {
  std::string algorithm_version;
  std::string model_version;
  std::uint64_t turn_count = 0;
  std::uint64_t speaker_count = 0;
  std::vector<SpeakerAssignment> assignments;  // one per segment, same order

  friend bool operator==(const DiarizationInfo&, const DiarizationInfo&) = default;
};

// The highest N among the turns' "spk-N" ids (N from 1 to 32); 0 when there is none.
std::uint64_t speaker_count(const std::vector<DiarizationTurn>& turns);

// The transcript of a recording as the store assembles it.
struct Transcript {
  std::string text;
  std::string summary_text;
  std::vector<WindowSegment> segments;
  std::int64_t revision = 0;
  std::string transcript_digest;
  bool done = false;
  std::optional<std::string> source_version;
  std::optional<std::string> algorithm_version;
  std::optional<std::string> model_version;
  std::optional<DiarizationInfo> diarization;
  bool summary_stale = false;

  friend bool operator==(const Transcript&, const Transcript&) = default;
};

// The segment texts joined with line feeds.
std::string transcript_text(const std::vector<WindowSegment>& segments);
// The text that is summarised: transcript_text without a separation; with one, a line
// "<label>: <text>" per segment, the label "Speaker N" for an assignment with speaker
// "spk-N", "Mixed speakers" for a mixed one without speaker, else "Unknown speaker".
std::string summary_text(const std::vector<WindowSegment>& segments,
                         const std::optional<DiarizationInfo>& diarization);
// Lower-case hexadecimal SHA-256 of the UTF-8 bytes of the summarised text.
std::string transcript_digest(std::string_view summary_text);

// Whether a summary made from a stored provenance no longer matches the transcript: false
// without a stored provenance; true when the stored text does not read or names another
// revision or digest.
bool summary_stale(const std::optional<std::string>& stored_provenance, std::int64_t revision,
                   std::string_view transcript_digest);

// Builds the transcript of the stored segments from the status it consumes and the
// separation applied at the status's revision, if any: segments get the speaker of their
// assignment (none for mixed and unknown) and no channel.
Transcript build_transcript(Status status, std::vector<WindowSegment> segments,
                            std::optional<DiarizationInfo> diarization,
                            const std::optional<std::string>& stored_provenance);

// Answer values: every key present, absent values as null (keys sorted by the tree).
json::Tree to_tree(const Status& status);
json::Tree to_tree(const SpeakerAssignment& assignment);
json::Tree to_tree(const std::vector<SpeakerAssignment>& assignments);
json::Tree to_tree(const DiarizationInfo& info);
json::Tree to_tree(const Transcript& transcript);

}  // namespace quendrile::note::local_recording
