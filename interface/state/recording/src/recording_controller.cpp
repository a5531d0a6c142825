// Construction, the start-up scan, the native events, playback and disposal of the recording
// controller; the capture lifecycle is in recording_capture.cpp.
#include "interface/state/recording/recording_controller.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "interface/state/detached_task.h"
#include "interface/state/recording/recording_scan.h"
#include "interface/state/recording/src/quiet_task.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::ui::state {

namespace {

constexpr dispatch::Duration kLevelInterval = std::chrono::milliseconds(100);
// The bound itself is excluded, so the numbers run from 0 to 2147483646.
constexpr std::uint32_t kRandomBound = 2147483647u;

std::uint32_t systemRandom() { return QRandomGenerator::system()->bounded(kRandomBound); }

double clampLevel(double level) {
  // NaN needs its own test because std::clamp would hand it back unchanged. Other values are cut
  // to the range: 1.7 gives 1 and -0.2 gives 0.
  if (std::isnan(level)) return 0;
  return std::clamp(level, 0.0, 1.0);
}

}  // namespace

// Each service left out is replaced by the system's own. The store, diarizer, platform and
// transcriber are held by reference and must outlive the controller.
RecordingController::RecordingController(RecordingStore& api, LocalRecordingDiarizer& diarizer,
                                         RecordingPlatform& platform, std::string root,
                                         LocalRecordingTranscriber& transcriber,
                                         RecordingControllerServices services, QObject* parent)
    : QObject(parent),
      api_(api),
      diarizer_(diarizer),
      platform_(platform),
      root_(std::move(root)),
      transcriber_(transcriber),
      clock_(services.clock ? *services.clock : dispatch::SystemClock::shared()),
      timers_(services.timers ? *services.timers : dispatch::mainQueue()),
      files_(services.files ? std::move(services.files) : std::make_shared<RecordingFiles>()),
      random_(services.random ? std::move(services.random) : systemRandom) {
  // The random prefix keeps the playback tokens of this controller apart from those of another
  // one; play adds the generation to it.
  playbackPrefix_ = std::to_string(random_()) + "-" + std::to_string(random_());
  events_ = connect(&platform_.channel(), &native::DictationChannel::recordingEvents, this,
                    [this](const native::RecordingEvent& event) { onEvent(event); });
}

RecordingController::~RecordingController() {
  QObject::disconnect(events_);
  // The timer's callback uses this object, so it has to be cancelled before the members go.
  endClock();
}

// Waits for a task without a result and throws Abandoned if the controller was disposed meanwhile,
// so the statements after the wait do not run on a disposed controller.
QCoro::Task<> RecordingController::live(QCoro::Task<> task) {
  co_await whileAlive(this, std::move(task));
  if (disposed_) throw Abandoned{};
}

void RecordingController::notify() {
  if (!disposed_) Q_EMIT changed();
}

void RecordingController::setProblem(std::string code) {
  problem_ = std::move(code);
  notify();
}

// Asks for support, scans the root folder, merges the found recordings into the list and restores
// their processing. ready_ is set last, after all of that, and not at all once the controller is
// disposed.
QCoro::Task<> RecordingController::initialize() {
  bool supported = false;
  try {
    // A failed question counts as unsupported, and start then refuses with "unsupported_os".
    supported = co_await live(platform_.supported());
  } catch (const std::exception&) {
  }
  supported_ = supported;
  RecordingScan scan = scanRecordings(root_, *files_);
  if (scan.problem) problem_ = scan.problem;
  for (const std::string& id : scan.reopened) interrupted_.insert(id);
  if (!scan.reopened.empty()) {
    notice_ = "recovered";
    // A recording that is already current is kept. The scan must list an item for each reopened
    // id, since the search result is used as found.
    if (!current_) {
      const auto first =
          std::find_if(scan.items.begin(), scan.items.end(),
                       [&](const Recording& item) { return item->id == scan.reopened.front(); });
      current_ = *first;
    }
  }
  items_.insert(items_.end(), scan.items.begin(), scan.items.end());
  // Newest first. Items of the same second keep their order, as the sort is stable.
  std::stable_sort(items_.begin(), items_.end(), [](const Recording& a, const Recording& b) {
    return a->createdAt > b->createdAt;
  });
  // The reopened recording chosen above may belong to another account; this drops it and looks for
  // a visible one.
  reconcileCurrent();
  try {
    co_await restoreProcessing();
    co_await restoreSpeakers();
  } catch (const std::exception&) {
    // Both restores keep their own failures; the scan's result stands.
  }
  if (disposed_) co_return;
  ready_ = true;
  notify();
}

void RecordingController::onEvent(const native::RecordingEvent& event) {
  if (disposed_) return;
  if (event.kind == "playbackEnded") {
    // The end counts only when both the recording and the token match. Playing the same recording
    // twice gives two tokens, so a late end of the first playback does not clear the second.
    if (!playingId_ || event.playbackId != playingId_ || !event.playbackToken || !playbackToken_ ||
        *event.playbackToken != *playbackToken_) {
      return;
    }
    ++playbackGeneration_;
    playbackToken_.reset();
    playingId_.reset();
    if (event.reason == "failed") problem_ = "playback";
    notify();
  } else if (event.kind == "level") {
    const dispatch::Duration now = clock_.uptime();
    // Level events come in faster than the listeners need them. Measured from the last one taken,
    // events at 0, 60 and 110 ms lead to two updates, the one at 60 being dropped.
    if (lastLevelAt_ && now - *lastLevelAt_ < kLevelInterval) return;
    lastLevelAt_ = now;
    micLevel_ = clampLevel(event.mic);
    systemLevel_ = clampLevel(event.system);
    notify();
  } else if (event.kind == "sourceStalled") {
    // Any source other than "mic" is reported as the system sound.
    notice_ = event.source == "mic" ? "mic_stalled" : "system_stalled";
    notify();
  } else if (event.kind == "writeFailed") {
    if (current_) stopProcessing(*current_);
    // An event handler cannot wait, so the pause runs as a detached task.
    runDetached(pauseAfterWriteFailure(), "recording write-failure pause");
    notify();
  }
}

// Pauses the capture after a failed write. While another operation is busy it only leaves
// writeFailurePending_, which resume, pause and saveSteps deal with at their end or once the
// capture has stopped.
QCoro::Task<> RecordingController::pauseAfterWriteFailure() {
  if (busy_) {
    // The failure belongs to the capture that is starting or running; with none it is stale.
    if (current_ && (current_->phase == RecordingPhase::starting ||
                     current_->phase == RecordingPhase::recording)) {
      writeFailurePending_ = true;
    }
    co_return;
  }
  writeFailurePending_ = false;
  if (!capturing()) co_return;
  co_await pause();
  if (disposed_) co_return;
  // Has to follow pause(), which clears problem_ when it begins.
  problem_ = "write";
  notify();
}

// Plays a saved recording that is still in the list, compared by pointer. The playing state is set
// before the native call, so an end event that arrives during the wait already finds its token.
QCoro::Task<> RecordingController::play(Recording recording) {
  if (disposed_ || capturing() || busy_ || !recording ||
      recording->phase != RecordingPhase::saved ||
      std::find(items_.begin(), items_.end(), recording) == items_.end()) {
    co_return;
  }
  if (!visibleTo(*recording)) {
    setProblem("processing_account");
    co_return;
  }
  ++playbackGeneration_;
  // With the prefix "12-34" and generation 5 the token is "12-34-5".
  const std::string token = playbackPrefix_ + "-" + std::to_string(playbackGeneration_);
  playbackToken_ = token;
  playingId_ = recording->id;
  if (problem_ == "playback") problem_.reset();
  notify();
  bool playing = false;
  try {
    playing = co_await live(platform_.play(filePath(*recording), recording->id, token));
  } catch (const std::exception&) {
  }
  // Another play or a stop during the wait has changed the token. This failure then belongs to an
  // old playback and must not touch the newer state.
  if (!playing && playbackToken_ == token) {
    playingId_.reset();
    setProblem("playback");
  }
}

// Clears the state before the native stop, so the end event that may follow matches nothing. The
// platform is asked to stop even when no recording is noted as playing.
QCoro::Task<> RecordingController::stopPlayback() {
  if (disposed_) co_return;
  ++playbackGeneration_;
  playbackToken_.reset();
  if (std::exchange(playingId_, std::nullopt)) notify();
  co_await live(platform_.stopPlayback());
}

// Ends the controller's work once; further calls return at once. disposed_ is set first, which
// silences notify and makes pending waits throw. The native requests run detached because live
// would throw Abandoned here.
void RecordingController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++playbackGeneration_;
  playbackToken_.reset();
  if (std::exchange(playingId_, std::nullopt)) {
    runDetached(ignoringFailure(platform_.stopPlayback()), "recording playback stop");
  }
  for (const auto& [id, run] : runs_) runDetached(run->cancel(), "recording transcription cancel");
  for (const std::string& id : identifying_) {
    runDetached(ignoringFailure(diarizer_.cancel(id)), "recording speaker cancel");
  }
  // Leaves an empty connection behind, so the destructor's own disconnect has nothing left to do.
  QObject::disconnect(std::exchange(events_, {}));
  if (clockTimer_) clockTimer_->cancel();
}

std::vector<RecordingController::Recording> RecordingController::visibleItems() const {
  std::vector<Recording> visible;
  for (const Recording& item : items_) {
    if (visibleTo(*item)) visible.push_back(item);
  }
  return visible;
}

bool RecordingController::capturing() const {
  return current_ && current_->phase == RecordingPhase::recording;
}

// True for starting, recording and paused alike. start, resume and save use it to keep a second
// recording from replacing one that is not saved.
bool RecordingController::unfinished() const {
  return current_ && current_->phase != RecordingPhase::saved;
}

// Adds the running clock to the seconds of ended runs: 60 seconds and a clock at 2500 ms give
// 62.5.
double RecordingController::elapsed() const {
  double total = current_ ? current_->seconds : 0;
  if (clockStartedAt_) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.uptime() - *clockStartedAt_);
    total += static_cast<double>(ms.count()) / 1000.0;
  }
  return total;
}

// A recording without an owner is visible to everyone, also with no account. An owned one needs
// the same account, so it is hidden when there is none.
bool RecordingController::visibleTo(const LocalRecording& recording) const {
  return !recording.ownerAccount || recording.ownerAccount == account_;
}

bool RecordingController::summaryAvailable() const {
  return account_.has_value() && static_cast<bool>(workspaceLoader) && !workspaces_.empty();
}

// A workspace is required and a department optional. The first workspace with the id decides: if
// the department is not in it, the answer is false without looking further.
bool RecordingController::summaryScopeValid(const std::optional<std::string>& workspaceId,
                                            const std::optional<std::string>& departmentId) const {
  if (!workspaceId) return false;
  for (const channel::Value::Map& workspace : workspaces_) {
    const auto id = workspace.find("id");
    if (id == workspace.end() || id->second != channel::Value(*workspaceId)) continue;
    if (!departmentId) return true;
    const auto departments = workspace.find("departments");
    if (departments == workspace.end() || !departments->second.isList()) return false;
    for (const channel::Value& department : departments->second.asList()) {
      const channel::Value* departmentKey = department.find("id");
      if (departmentKey && *departmentKey == channel::Value(*departmentId)) return true;
    }
    return false;
  }
  return false;
}

std::string RecordingController::directory(const LocalRecording& recording) const {
  return root_ + "/" + recording.id;
}

std::string RecordingController::filePath(const LocalRecording& recording) const {
  return directory(recording) + "/" + LocalRecording::outputFileName;
}

// Measures with uptime, so a change of the wall clock does not alter the elapsed time. Each second
// the timer writes the progress and tells the listeners.
void RecordingController::startClock() {
  clockStartedAt_ = clock_.uptime();
  if (clockTimer_) clockTimer_->cancel();
  clockTimer_ = std::make_unique<dispatch::RepeatingTimer>(timers_, std::chrono::seconds(1),
                                                           std::chrono::seconds(1),
                                                           dispatch::Duration::zero(), [this] {
                                                             persistProgress();
                                                             notify();
                                                           });
  clockTimer_->start();
}

void RecordingController::persistProgress() {
  if (!capturing()) return;
  // A copy is written because current_->seconds must remain the sum of ended runs. With 60 seconds
  // recorded and the clock at 5, the file says 65 while current_ keeps 60; storing 65 there would
  // count the 5 twice.
  LocalRecording progress = *current_;
  progress.seconds = elapsed();
  try {
    persist(progress);
  } catch (const std::exception&) {
    // The next write of an operation reports the storage; the capture goes on.
  }
}

// Can be called at any time, also without a running clock. It puts the levels back to 0, so no
// meter stays up after a capture.
void RecordingController::endClock() {
  if (clockTimer_) clockTimer_->cancel();
  clockTimer_.reset();
  clockStartedAt_.reset();
  micLevel_ = 0;
  systemLevel_ = 0;
}

}  // namespace quendrile::ui::state
