// The on-device recording operations: each hands its members to one recording method of the
// store, which holds every guard (scope, generation, revision, digest, source, cursor).
#include <stdexcept>

#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/recording_requests.h"

namespace quendrile::store_bridge {

Answer run_recording_op(storage::Store& store, const wire::StoreOp& op) {
  using wire::Op;
  namespace answer = wire::answer;
  switch (op.op) {
    case Op::recording_local_status: {
      const auto& r = members<wire::RecordingLocalStatus>(op);
      return answer::status(store.recording_local_status(r.scope, r.note_id));
    }
    case Op::recording_local_resume: {
      const auto& r = members<wire::RecordingLocalResume>(op);
      return answer::status(
          store.recording_local_resume(r.scope, r.note_id, r.expected_generation, r.now));
    }
    case Op::recording_local_cancel: {
      const auto& r = members<wire::RecordingLocalCancel>(op);
      return answer::status(
          store.recording_local_cancel(r.scope, r.note_id, r.expected_generation, r.now));
    }
    case Op::recording_local_checkpoint: {
      const auto& r = members<wire::RecordingLocalCheckpoint>(op);
      const storage::CheckpointOutcome outcome = store.recording_local_checkpoint(
          r.scope, r.note_id, r.expected_audio_sha256, r.expected_generation, r.expected_revision,
          r.expected_cursor, r.window, r.now);
      return answer::window_applied(outcome.applied, outcome.status);
    }
    case Op::recording_local_transcript_get: {
      const auto& r = members<wire::RecordingLocalTranscriptGet>(op);
      return answer::transcript(store.recording_local_transcript_get(r.scope, r.note_id));
    }
    case Op::recording_local_speaker_status: {
      const auto& r = members<wire::RecordingLocalSpeakerStatus>(op);
      return answer::speaker_status(store.recording_local_speaker_status(r.scope, r.note_id));
    }
    case Op::recording_local_diarization_apply: {
      const auto& r = members<wire::RecordingLocalDiarizationApply>(op);
      const storage::DiarizationOutcome outcome = store.recording_local_diarization_apply(
          r.scope, r.note_id, r.expected_audio_sha256, r.expected_generation, r.expected_revision,
          r.expected_source_version, r.result, r.now);
      return answer::diarization_applied(outcome.applied, outcome.transcript);
    }
    case Op::recording_local_summary_apply: {
      const auto& r = members<wire::RecordingLocalSummaryApply>(op);
      store.recording_local_summary_apply(r.scope, r.note_id, r.expected_summary, r.fields,
                                          r.provenance, r.expected_generation, r.expected_revision,
                                          r.now);
      return answer::summary_applied();
    }
    default:
      throw std::logic_error("not an on-device recording operation");
  }
}

}  // namespace quendrile::store_bridge
