// The recording controller's local transcription: creating, restoring, retrying and stopping
// the runs of saved recordings, and the readiness check the dialogs show.
#include <QPointer>
#include <algorithm>

#include "interface/state/detached_task.h"
#include "interface/state/recording/recording_controller.h"

namespace quendrile::ui::state {

// Compares shared pointers, so a second object with the same id does not count as listed, and a
// null recording gives false. Callers use that to reject null before they dereference.
bool RecordingController::listed(const Recording& recording) const {
  return recording && std::find(items_.begin(), items_.end(), recording) != items_.end();
}

// An unknown id gives nullopt, which differs from false, the answer for a listed recording with
// another source.
std::optional<bool> RecordingController::processedLocally(const std::string& id) const {
  for (const Recording& item : items_) {
    if (item->id == id) return item->processingSource == "local";
  }
  return std::nullopt;
}

std::int64_t RecordingController::nowMilliseconds() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wallNow().time_since_epoch())
      .count();
}

// Only builds the run. The caller stores it in runs_ and starts it with run() or restore().
std::shared_ptr<LocalRecordingProcessing> RecordingController::makeRun(
    const Recording& recording, std::function<void()> onChanged) {
  LocalRecordingRunSetup setup;
  setup.store = &api_;
  setup.transcriber = &transcriber_;
  setup.channel = &platform_.channel();
  setup.scope = recording->scope();
  setup.noteId = recording->id;
  setup.path = filePath(*recording);
  setup.language = recording->processingLanguage;
  // One guard shared by the callbacks: the run may outlive the controller.
  const auto self = std::make_shared<QPointer<RecordingController>>(this);
  // The run belongs to the account generation it was made in: setProcessingAccount raises the
  // counter, and isCurrent then turns false for good.
  const std::int64_t generation = accountGeneration_;
  // Held weakly so that a run kept in runs_ does not keep a removed recording alive.
  const std::weak_ptr<LocalRecording> weak = recording;
  setup.isCurrent = [self, generation, weak] {
    RecordingController* controller = self->data();
    const Recording held = weak.lock();
    return controller && !controller->disposed_ && controller->accountGeneration_ == generation &&
           held && controller->listed(held) && controller->visibleTo(*held);
  };
  // The callbacks passed in capture a bare this, so they must not be called once the controller is
  // gone.
  setup.onChanged = [self, onChanged = std::move(onChanged)] {
    if (!self->isNull()) onChanged();
  };
  setup.nowMilliseconds = [self] {
    RecordingController* controller = self->data();
    return controller ? controller->nowMilliseconds() : std::int64_t{0};
  };
  return std::make_shared<LocalRecordingProcessing>(std::move(setup));
}

// Null when the recording has no run. A completed run must stay findable here, because the summary
// hand-off reads its final status.
std::shared_ptr<LocalRecordingProcessing> RecordingController::streamFor(
    const LocalRecording& recording) const {
  const auto found = runs_.find(recording.id);
  return found == runs_.end() ? nullptr : found->second;
}

QCoro::Task<> RecordingController::retryProcessing(Recording recording) {
  if (disposed_ || !recording) co_return;
  if (!visibleTo(*recording)) {
    setProblem("processing_account");
    co_return;
  }
  if (!listed(recording) || recording->phase != RecordingPhase::saved || !recording->noteSaved) {
    setProblem(recording->phase == RecordingPhase::saved ? "processing_model_required"
                                                         : "processing_waiting");
    co_return;
  }
  // The source is written before the run starts, since restoreProcessing picks up only recordings
  // marked "local". If persist throws, no run is created.
  recording->processingSource = "local";
  persist(*recording);
  const std::shared_ptr<LocalRecordingProcessing> existing = streamFor(*recording);
  // Two runs for one recording must not overlap, so a running one is left to finish.
  if (existing && existing->running()) co_return;
  const std::weak_ptr<LocalRecording> weak = recording;
  auto run = makeRun(recording, [this, weak] {
    if (const Recording held = weak.lock()) processingChanged(held);
  });
  // Stored before it starts, because processingChanged finds the run through streamFor.
  runs_[recording->id] = run;
  runDetached(run->run(), "recording transcription");
}

QCoro::Task<> RecordingController::restoreProcessing() {
  const std::int64_t generation = accountGeneration_;
  // Until the restore ends, its runs' changes only reach the screens.
  const auto restoring = std::make_shared<bool>(true);
  // items_ can change while a restore is awaited, so the loop walks a copy.
  const std::vector<Recording> copy = items_;
  for (const Recording& item : copy) {
    // Checked on each pass because the account may have switched during the previous await; the
    // switch starts its own restore.
    if (disposed_ || generation != accountGeneration_) break;
    if (item->processingSource != "local" || item->phase != RecordingPhase::saved ||
        !item->noteSaved || !visibleTo(*item)) {
      continue;
    }
    if (const auto existing = streamFor(*item); existing && existing->running()) continue;
    const std::weak_ptr<LocalRecording> weak = item;
    // The flag is shared because these callbacks can outlive this coroutine. Once it is false, a
    // change goes through processingChanged and may hand the recording to the summary.
    auto run = makeRun(item, [this, weak, restoring, generation] {
      if (disposed_ || generation != accountGeneration_) return;
      if (*restoring) {
        notify();
      } else if (const Recording held = weak.lock()) {
        processingChanged(held);
      }
    });
    runs_[item->id] = run;
    co_await live(run->restore());
  }
  *restoring = false;
}

// Starts the cancellation without waiting for it and leaves the run in runs_. Without a run it
// does nothing.
void RecordingController::stopProcessing(const LocalRecording& recording) {
  if (const auto run = streamFor(recording)) {
    runDetached(run->cancel(), "recording transcription cancel");
  }
}

// Runs on every change of a run, so it can see "processing_complete" more than once;
// maybeRequestSummary and restoreSpeakersFor each turn away a duplicate that is still in flight.
void RecordingController::processingChanged(const Recording& recording) {
  if (disposed_) return;
  maybeRequestSummary(recording);
  if (const auto run = streamFor(*recording); run && run->status() == "processing_complete") {
    runDetached(restoreSpeakersFor(recording, accountGeneration_), "recording speaker read");
  }
  notify();
}

QCoro::Task<> RecordingController::checkProcessing() {
  const std::int64_t generation = accountGeneration_;
  // Copied because account_ can change while the readiness check is awaited.
  const std::optional<std::string> account = account_;
  const bool loadWorkspaces = account.has_value() && static_cast<bool>(workspaceLoader);
  checkingProcessing_ = true;
  if (loadWorkspaces) workspacesLoading_ = true;
  notify();
  bool ready = false;
  try {
    ready = co_await live(transcriber_.ready());
  } catch (const std::exception&) {
  }
  std::vector<channel::Value::Map> workspaces;
  if (loadWorkspaces) {
    try {
      workspaces = co_await live(workspaceLoader(*account));
    } catch (const std::exception&) {
      workspaces.clear();
    }
  }
  // After an account switch the results belong to the old account. The flags can stay untouched
  // here, because setProcessingAccount has already reset them.
  if (disposed_ || generation != accountGeneration_) co_return;
  processingReady_ = ready;
  workspaces_ = std::move(workspaces);
  checkingProcessing_ = false;
  workspacesLoading_ = false;
  notify();
}

}  // namespace quendrile::ui::state
