// The on-device recording operations: each hands its members to one recording method of the
// store, which holds every guard (scope, generation, revision, digest, source, cursor).
#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/recording_requests.h"

namespace quendrile::store_bridge {

namespace {

namespace answer = wire::answer;

Answer handle(storage::Store& store, const wire::RecordingLocalStatus& r) {
  return answer::status(store.recording_local_status(r.scope, r.note_id));
}

// The generation the caller expects goes along with the caller's own clock, and the answer is the
// status the store returns from the call, so no second read is needed.
Answer handle(storage::Store& store, const wire::RecordingLocalResume& r) {
  return answer::status(
      store.recording_local_resume(r.scope, r.note_id, r.expected_generation, r.now));
}

Answer handle(storage::Store& store, const wire::RecordingLocalCancel& r) {
  return answer::status(
      store.recording_local_cancel(r.scope, r.note_id, r.expected_generation, r.now));
}

// The outcome holds both whether the window was applied and a status. Both go into the answer, so
// a caller can tell an unapplied window from an applied one without a refusal being thrown here.
Answer handle(storage::Store& store, const wire::RecordingLocalCheckpoint& r) {
  const storage::CheckpointOutcome outcome = store.recording_local_checkpoint(
      r.scope, r.note_id, r.expected_audio_sha256, r.expected_generation, r.expected_revision,
      r.expected_cursor, r.window, r.now);
  return answer::window_applied(outcome.applied, outcome.status);
}

Answer handle(storage::Store& store, const wire::RecordingLocalTranscriptGet& r) {
  return answer::transcript(store.recording_local_transcript_get(r.scope, r.note_id));
}

Answer handle(storage::Store& store, const wire::RecordingLocalSpeakerStatus& r) {
  return answer::speaker_status(store.recording_local_speaker_status(r.scope, r.note_id));
}

// Guarded like the checkpoint by digest, generation and revision, but with a source version where
// that one has a cursor. The answer carries the outcome's transcript rather than a status.
Answer handle(storage::Store& store, const wire::RecordingLocalDiarizationApply& r) {
  const storage::DiarizationOutcome outcome = store.recording_local_diarization_apply(
      r.scope, r.note_id, r.expected_audio_sha256, r.expected_generation, r.expected_revision,
      r.expected_source_version, r.result, r.now);
  return answer::diarization_applied(outcome.applied, outcome.transcript);
}

// The store's result isn't read here, so the fixed answer goes out whenever the call returns; only
// an exception can report that the summary was not applied.
Answer handle(storage::Store& store, const wire::RecordingLocalSummaryApply& r) {
  store.recording_local_summary_apply(r.scope, r.note_id, r.expected_summary, r.fields,
                                      r.provenance, r.expected_generation, r.expected_revision,
                                      r.now);
  return answer::summary_applied();
}

}  // namespace

// Overload resolution on the request's type picks the `handle` above, so a request type the lambda
// is called with needs a matching overload to compile.
Answer run_recording_op(storage::Store& store, const wire::StoreOp& op) {
  return visit_family<wire::Family::recording>(
      op, [&store](const auto& request) { return handle(store, request); });
}

}  // namespace quendrile::store_bridge
