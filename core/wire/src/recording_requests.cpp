/*
 * Lays down the members of the local recording requests and builds the answers to them. In these
 * tables every member is required, so a request lacking one fails to parse before any operation
 * sees it. The tables only read values: the expected_* members are passed on as sent, and nothing
 * here compares them with stored state. The answers turn status, transcript and speaker records
 * into trees, and two of them extend a simpler answer with an "applied" flag.
 */
#include "core/wire/recording_requests.h"

#include "core/wire/src/records.h"

namespace quendrile::wire {

namespace lr = note::local_recording;

const json::Record<RecordingLocalStatus>& RecordingLocalStatus::json_record() {
  using R = RecordingLocalStatus;
  // The alias R keeps the member pointers short; the text passed to request must still be given by
  // hand, since the alias does not supply it.
  static const auto record = detail::request<R>("RecordingLocalStatus")
                                 .required("scope", &R::scope)
                                 .required("note_id", &R::note_id);
  return record;
}

const json::Record<RecordingLocalResume>& RecordingLocalResume::json_record() {
  using R = RecordingLocalResume;
  // "expected_generation" has no fallback, so a caller cannot resume without stating which
  // generation it means.
  static const auto record = detail::request<R>("RecordingLocalResume")
                                 .required("scope", &R::scope)
                                 .required("note_id", &R::note_id)
                                 .required("expected_generation", &R::expected_generation)
                                 .required("now", &R::now);
  return record;
}

const json::Record<RecordingLocalCancel>& RecordingLocalCancel::json_record() {
  using R = RecordingLocalCancel;
  static const auto record = detail::request<R>("RecordingLocalCancel")
                                 .required("scope", &R::scope)
                                 .required("note_id", &R::note_id)
                                 .required("expected_generation", &R::expected_generation)
                                 .required("now", &R::now);
  return record;
}

const json::Record<RecordingLocalCheckpoint>& RecordingLocalCheckpoint::json_record() {
  using R = RecordingLocalCheckpoint;
  // Four expected_* values go with the window: generation, revision, cursor and audio digest.
  // Leaving out one is a parse failure, not a request to skip that comparison.
  static const auto record = detail::request<R>("RecordingLocalCheckpoint")
                                 .required("scope", &R::scope)
                                 .required("note_id", &R::note_id)
                                 .required("expected_generation", &R::expected_generation)
                                 .required("expected_revision", &R::expected_revision)
                                 .required("expected_cursor", &R::expected_cursor)
                                 .required("expected_audio_sha256", &R::expected_audio_sha256)
                                 .required("now", &R::now)
                                 .required("window", &R::window);
  return record;
}

const json::Record<RecordingLocalTranscriptGet>& RecordingLocalTranscriptGet::json_record() {
  using R = RecordingLocalTranscriptGet;
  static const auto record = detail::request<R>("RecordingLocalTranscriptGet")
                                 .required("scope", &R::scope)
                                 .required("note_id", &R::note_id);
  return record;
}

const json::Record<RecordingLocalSpeakerStatus>& RecordingLocalSpeakerStatus::json_record() {
  using R = RecordingLocalSpeakerStatus;
  static const auto record = detail::request<R>("RecordingLocalSpeakerStatus")
                                 .required("scope", &R::scope)
                                 .required("note_id", &R::note_id);
  return record;
}

const json::Record<RecordingLocalDiarizationApply>& RecordingLocalDiarizationApply::json_record() {
  using R = RecordingLocalDiarizationApply;
  // Differs from the checkpoint in its expectations: it names a source version and has no cursor.
  static const auto record = detail::request<R>("RecordingLocalDiarizationApply")
                                 .required("scope", &R::scope)
                                 .required("note_id", &R::note_id)
                                 .required("expected_generation", &R::expected_generation)
                                 .required("expected_revision", &R::expected_revision)
                                 .required("expected_audio_sha256", &R::expected_audio_sha256)
                                 .required("expected_source_version", &R::expected_source_version)
                                 .required("now", &R::now)
                                 .required("result", &R::result);
  return record;
}

const json::Record<RecordingLocalSummaryApply>& RecordingLocalSummaryApply::json_record() {
  using R = RecordingLocalSummaryApply;
  // "expected_summary" must be present as a member, along with the generation and revision.
  static const auto record = detail::request<R>("RecordingLocalSummaryApply")
                                 .required("scope", &R::scope)
                                 .required("note_id", &R::note_id)
                                 .required("expected_generation", &R::expected_generation)
                                 .required("expected_revision", &R::expected_revision)
                                 .required("expected_summary", &R::expected_summary)
                                 .required("fields", &R::fields)
                                 .required("provenance", &R::provenance)
                                 .required("now", &R::now);
  return record;
}

namespace answer {

json::Tree status(const lr::Status& status) { return detail::one("status", lr::to_tree(status)); }

// Reports the status whether or not the window was applied, so a refused caller also receives the
// state it was given here: {"applied":false,"status":{...}}.
json::Tree window_applied(bool applied, const lr::Status& status) {
  // The parameter `status` hides the function of that name, so the call needs the answer::
  // qualifier; without it the name would mean the lr::Status object.
  json::Tree tree = answer::status(status);
  tree["applied"] = applied;
  return tree;
}

json::Tree transcript(const lr::Transcript& transcript) {
  return detail::one("transcript", lr::to_tree(transcript));
}

// All four keys are present in the inner object. Without a diarization result the answer holds
// "diarization":null, which keeps it distinct from a result that has a speaker count of 0.
json::Tree speaker_status(const storage::SpeakerStatus& status) {
  // Starts as null and becomes an object only when a result exists, so the optional is
  // dereferenced only inside the branch.
  json::Tree diarization(nullptr);
  if (status.diarization) {
    diarization = json::Tree::object();
    diarization["assignments"] = lr::to_tree(status.diarization->assignments);
    diarization["speaker_count"] = status.diarization->speaker_count;
    diarization["turn_count"] = status.diarization->turn_count;
  }
  json::Tree tree = json::Tree::object();
  tree["revision"] = status.revision;
  tree["done"] = status.done;
  tree["summary_stale"] = status.summary_stale;
  // The local tree is moved because it is not used again; this must stay after the branch that
  // fills it.
  tree["diarization"] = std::move(diarization);
  return detail::one("speaker_status", std::move(tree));
}

// Adds "applied" next to "transcript", not inside it, so the transcript has the same shape as in
// the plain transcript answer.
json::Tree diarization_applied(bool applied, const lr::Transcript& transcript) {
  // Qualified for the same reason as in window_applied: the parameter hides the function.
  json::Tree tree = answer::transcript(transcript);
  tree["applied"] = applied;
  return tree;
}

// Takes no flag, so this answer can only express success; unlike the window and diarization
// answers it has no form with false.
json::Tree summary_applied() { return detail::one("applied", true); }

}  // namespace answer

}  // namespace quendrile::wire
