// The recording controller's summary consent, the automatic hand-off of a transcribed
// recording to the summary run, and the switch to another signed-in account.
#include <algorithm>

#include "interface/state/detached_task.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/recording/src/quiet_task.h"

namespace quendrile::ui::state {

// Records consent for one workspace and the current account. It returns true only once the consent
// is in the session file; each refusal sets a problem first.
QCoro::Task<bool> RecordingController::authorizeSummary(Recording recording,
                                                        std::string workspaceId,
                                                        std::optional<std::string> departmentId) {
  // listed() comes first because it rejects null, which the later tests dereference.
  if (!listed(recording) || !summaryAvailable() ||
      (recording->ownerAccount && recording->ownerAccount != account_) ||
      !summaryScopeValid(workspaceId, departmentId)) {
    setProblem("summary_account");
    co_return false;
  }
  // Keeps the increment below from passing maxCounter.
  if (recording->summaryConsentRevision >= LocalRecording::maxCounter) {
    setProblem("storage");
    co_return false;
  }
  LocalRecording& target = *recording;
  const LocalRecording before = target;
  target.summaryConsentRevision += 1;
  target.processingAccount = account_;
  // Stored in whole seconds: 1700000000500 ms becomes 1700000000.
  target.processingConsentAt = nowMilliseconds() / 1000;
  target.summaryOrgId = std::move(workspaceId);
  target.summaryDeptId = std::move(departmentId);
  try {
    persist(target);
  } catch (const std::exception&) {
    // A consent the session file does not hold would be forgotten by the next start while the
    // transcript went out on it: the recording keeps the consent it had.
    target.summaryConsentRevision = before.summaryConsentRevision;
    target.processingAccount = before.processingAccount;
    target.processingConsentAt = before.processingConsentAt;
    target.summaryOrgId = before.summaryOrgId;
    target.summaryDeptId = before.summaryDeptId;
    setProblem("storage");
    co_return false;
  }
  // Clears the mark of an earlier summary, so the new consent can lead to another hand-off.
  summaryRequested_.erase(target.id);
  notify();
  co_return true;
}

// With a completed transcription the hand-off is tried at once. Otherwise the transcription is
// started, and processingChanged tries the hand-off as the run reports changes.
QCoro::Task<> RecordingController::enableSummary(Recording recording, std::string workspaceId,
                                                 std::optional<std::string> departmentId) {
  const bool consented =
      co_await authorizeSummary(recording, std::move(workspaceId), std::move(departmentId));
  if (consented) {
    const auto run = streamFor(*recording);
    if (run && run->status() == "processing_complete") {
      maybeRequestSummary(recording);
    } else {
      co_await retryProcessing(recording);
    }
  }
  notify();
}

// While the mark is set, maybeRequestSummary starts no automatic hand-off for this recording.
void RecordingController::setSummaryRefreshOnly(const LocalRecording& recording, bool refreshOnly) {
  if (refreshOnly) {
    summaryRefreshOnly_.insert(recording.id);
  } else {
    summaryRefreshOnly_.erase(recording.id);
  }
}

// May be called on any change: it starts a hand-off only when consent, account, saved note and
// completed run all hold.
void RecordingController::maybeRequestSummary(const Recording& recording) {
  if (!summaryRunner || !recording) return;
  const LocalRecording& target = *recording;
  // The empty case is tested separately because two empty optionals compare equal, so a signed-out
  // user would match a recording without consent.
  if (!target.processingAccount || target.processingAccount != account_) return;
  if (!target.processingConsentAt || !target.summaryOrgId || !target.noteSaved) return;
  const auto run = streamFor(target);
  if (!run || run->status() != "processing_complete") return;
  if (summaryRequested_.contains(target.id) || summaryRefreshOnly_.contains(target.id) ||
      summaryInFlight_.contains(target.id)) {
    return;
  }
  // Marked before handOff starts, since handOff removes the mark when it ends and further changes
  // may arrive in between.
  summaryInFlight_.insert(target.id);
  runDetached(handOff(recording), "recording summary hand-off");
}

QCoro::Task<> RecordingController::handOff(Recording recording) {
  bool summarised = false;
  try {
    summarised = co_await whileAlive(this, summaryRunner(recording, false));
  } catch (const std::exception&) {
  }
  summaryInFlight_.erase(recording->id);
  // Only a true result counts as done. After false or an exception the recording stays unmarked,
  // so a later change can try again.
  if (summarised) summaryRequested_.insert(recording->id);
  notify();
}

// Switches the account in a fixed order: the new account and generation first, which makes pending
// work stale, then cancellation and clearing, and the restores last so that they start under the
// new account.
void RecordingController::setProcessingAccount(std::optional<std::string> accountId) {
  if (disposed_ || accountId == account_) return;
  account_ = std::move(accountId);
  ++accountGeneration_;
  for (const Recording& item : items_) ++speakerGenerations_[item->id];
  // Covers identifications whose recording is no longer in items_. A second increase for a listed
  // one does no harm, since tokens are only compared for equality.
  for (const std::string& id : identifying_) {
    ++speakerGenerations_[id];
    runDetached(ignoringFailure(diarizer_.cancel(id)), "recording speaker cancel");
  }
  identifying_.clear();
  speakerSnapshots_.clear();
  workspaces_.clear();
  // A check still waiting from the old account returns without resetting these flags, so they are
  // reset here.
  workspacesLoading_ = false;
  checkingProcessing_ = false;
  for (const auto& [id, run] : runs_) runDetached(run->cancel(), "recording transcription cancel");
  if (playingId_) {
    const auto playing = std::find_if(items_.begin(), items_.end(), [&](const Recording& item) {
      return item->id == playingId_;
    });
    // Playback stops only for a recording owned by another account; one without an owner plays on.
    if (playing != items_.end() && (*playing)->ownerAccount &&
        (*playing)->ownerAccount != account_) {
      runDetached(ignoringFailure(stopPlayback()), "recording playback stop");
    }
  }
  reconcileCurrent();
  notify();
  runDetached(restoreProcessing(), "recording transcription restore");
  runDetached(restoreSpeakers(), "recording speaker restore");
}

}  // namespace quendrile::ui::state
