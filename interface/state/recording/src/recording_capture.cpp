// The capture lifecycle of the recording controller: start, resume, pause and save, the
// session file's write, and the choice of the current recording.
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "interface/state/recording/recording_controller.h"

namespace quendrile::ui::state {

using channel::Value;

namespace {

// Accepts just 64 lowercase hex digits, the text form of a SHA-256; a digest with an uppercase "A"
// is refused.
bool isDigest(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The values of a merge answer that passed checkedMerge. skipped stays 0 when the answer leaves it
// out or sends null; the other members are required.
struct Merged {
  double seconds = 0;
  std::string sha256;
  std::int64_t bytes = 0;
  std::int64_t skipped = 0;
};

// The merge answer when it passes every check; nothing for a failure or a malformed answer.
std::optional<Merged> checkedMerge(const Value::Map& answer) {
  // The member's presence alone rejects the answer, whatever its value.
  if (answer.contains("failure")) return std::nullopt;
  Merged merged;
  const auto seconds = answer.find("seconds");
  if (seconds == answer.end()) return std::nullopt;
  // The length may arrive as an integer or a double, so 12 and 12.0 both give 12.0 seconds.
  if (seconds->second.isInt()) {
    merged.seconds = static_cast<double>(seconds->second.asInt());
  } else if (seconds->second.isDouble()) {
    merged.seconds = seconds->second.asDouble();
  } else {
    return std::nullopt;
  }
  // NaN and infinity are refused here because saveSteps later rounds this number to whole
  // milliseconds, which needs a finite value.
  if (!std::isfinite(merged.seconds) || merged.seconds <= 0) return std::nullopt;
  const auto digest = answer.find("sha256");
  if (digest == answer.end() || !digest->second.isText() || !isDigest(digest->second.asText())) {
    return std::nullopt;
  }
  merged.sha256 = digest->second.asText();
  const auto bytes = answer.find("bytes");
  if (bytes == answer.end() || !bytes->second.isInt() || bytes->second.asInt() <= 0) {
    return std::nullopt;
  }
  merged.bytes = bytes->second.asInt();
  // Missing or null means nothing was reported and keeps 0, but a value of another type or below
  // zero rejects the whole answer.
  if (const auto skipped = answer.find("skipped");
      skipped != answer.end() && !skipped->second.isNull()) {
    if (!skipped->second.isInt() || skipped->second.asInt() < 0) return std::nullopt;
    merged.skipped = skipped->second.asInt();
  }
  return merged;
}

// "YYYY-MM-DD HH:MM:SS" of Unix seconds in local time.
std::string localDateTime(std::int64_t unixSeconds) {
  // The zone is the system's at the time of the call, so the same seconds give another text on a
  // machine set to another zone.
  return QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::systemTimeZone())
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
      .toStdString();
}

}  // namespace

// Builds the members a note needs when the store has none yet. saveSteps lays the stored note over
// this seed, so a value from here survives only where the stored note has no such member. The
// consent list holds one entry, or two when processing was consented to as well.
Value::Map recordingNoteSeed(const LocalRecording& recording) {
  Value::Map extra;
  if (recording.ownerAccount) extra.emplace("recording_account", *recording.ownerAccount);
  Value::List consent{Value::map({{"subject", "all_participants"},
                                  {"at", recording.consentAt},
                                  {"notice_version", "local_recording_v1"},
                                  {"method", "in_app"}})};
  if (recording.processingConsentAt) {
    consent.push_back(Value::map(
        {{"subject", recording.processingAccount ? Value(*recording.processingAccount) : Value()},
         {"at", *recording.processingConsentAt},
         {"notice_version", "recording-text-summary-v1"},
         {"method", "in_app"}}));
  }
  return Value::Map{
      {"id", recording.id},
      {"schema", 1},
      {"origin", "meeting"},
      {"created_at", recording.createdAt},
      {"updated_at", recording.createdAt},
      {"title", localDateTime(recording.createdAt)},
      {"meta",
       Value::map({{"extra", Value(std::move(extra))}, {"consent", Value(std::move(consent))}})},
  };
}

// Creates a recording, makes it current, puts it at the head of the list and hands over to resume
// for the capture itself. Each refusal comes before the recording is made, so a refused start
// leaves the list and current_ as they were.
QCoro::Task<> RecordingController::start(std::string languageTag, bool summaryConsent,
                                         std::optional<std::string> workspaceId,
                                         std::optional<std::string> departmentId) {
  if (busy_ || capturing()) co_return;
  if (!supported_) {
    setProblem("unsupported_os");
    co_return;
  }
  if (unfinished()) {
    setProblem("finish_current");
    co_return;
  }
  if (summaryConsent && (!summaryAvailable() || !summaryScopeValid(workspaceId, departmentId))) {
    setProblem("processing_unavailable");
    co_return;
  }
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wallNow().time_since_epoch())
          .count();
  // Division truncates toward zero, so a negative remainder takes one more second off to round
  // down: 1500 ms gives 1, -1500 ms gives -1 - 1 = -2, and -2000 ms stays -2.
  const std::int64_t seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
  auto recording = std::make_shared<LocalRecording>();
  recording->id = LocalRecording::makeId(milliseconds, random_());
  recording->createdAt = seconds;
  recording->consentAt = seconds;
  recording->ownerAccount = account_;
  recording->processingLanguage = LocalRecording::normalizeLanguage(languageTag);
  // Without the consent these members stay unset, and recordingNoteSeed then writes no processing
  // entry.
  if (summaryConsent) {
    recording->processingAccount = account_;
    recording->processingConsentAt = seconds;
    recording->summaryOrgId = workspaceId;
    recording->summaryDeptId = departmentId;
    recording->summaryConsentRevision = 1;
  }
  // resume works on current_, so the new recording has to be in place before the call.
  current_ = recording;
  items_.insert(items_.begin(), recording);
  co_await resume();
}

// Starts a further run of the current recording, or of the given one after making it current. A
// saved recording is left alone. busy_ stays set across the waits of startRun, which makes a
// second start, resume, pause or save return at once.
QCoro::Task<> RecordingController::resume(Recording recording) {
  if (busy_ || capturing()) co_return;
  if (recording) {
    if (!visibleTo(*recording)) {
      setProblem("processing_account");
      co_return;
    }
    // Only a different unfinished recording stands in the way; passing the current one again is
    // allowed.
    if (unfinished() && current_ != recording) {
      setProblem("finish_current");
      co_return;
    }
    current_ = recording;
  }
  if (!current_ || current_->phase == RecordingPhase::saved) co_return;
  if (!visibleTo(*current_)) {
    setProblem("processing_account");
    co_return;
  }
  // Taken before the first wait, so that startRun can tell afterwards whether the account changed
  // in between.
  const std::int64_t generation = accountGeneration_;
  busy_ = true;
  problem_.reset();
  // The "recovered" notice is about recordings still to be saved, so a new run must not clear it;
  // saveSteps does that once interrupted_ is empty.
  if (notice_ != "recovered") notice_.reset();
  notify();
  co_await startRun(current_, generation);
  reconcileCurrent();
  busy_ = false;
  notify();
  // A write failure that arrived while busy_ was set could only leave this flag. The pause it
  // calls for is possible now that busy_ is false again.
  if (writeFailurePending_) {
    if (capturing()) {
      co_await pauseAfterWriteFailure();
    } else {
      // The capture never ran or has ended: its failure went with it.
      writeFailurePending_ = false;
    }
  }
}

// Runs one capture into a segment folder of its own. It ends with the phase at recording, or at
// paused with problem_ telling why; a capture that could not be stopped also stays at recording.
QCoro::Task<> RecordingController::startRun(Recording recording, std::int64_t generation) {
  LocalRecording& target = *recording;
  bool failed = false;
  try {
    if (playingId_) co_await stopPlayback();
    // Checked before the increment, so the counter never passes maxCounter here; the throw ends
    // below as "storage".
    if (target.nextSegment >= LocalRecording::maxCounter) {
      throw std::length_error("no run folder number is left");
    }
    const std::string runFolder =
        directory(target) + "/segments/" + LocalRecording::segmentName(target.nextSegment);
    // The raised number is on disk before the capture starts, so a run cut short by a crash does
    // not share its folder with the next. With nextSegment at 3, the folder is named for 3 and the
    // session file says 4.
    target.nextSegment += 1;
    target.phase = RecordingPhase::starting;
    files_->createDirectories(runFolder);
    persist(target);
    // The account may have changed while playback was being stopped. No capture runs yet, so
    // removing the new folder is enough.
    if (generation != accountGeneration_ || !visibleTo(target)) {
      discardStartup(target, runFolder);
      co_return;
    }
    std::string dir = runFolder;
    const double elapsedSeconds = target.seconds;
    // An empty answer means the capture runs; otherwise the text is the refusal's code and becomes
    // the problem. The seconds of earlier runs go along with the request.
    const std::optional<std::string> refusal =
        co_await live(platform_.channel().startRecording(dir, elapsedSeconds));
    if (refusal) {
      target.phase = RecordingPhase::paused;
      problem_ = *refusal;
      persist(target);
      co_return;
    }
    if (generation == accountGeneration_ && visibleTo(target)) {
      // The phase is set before the write, so that if persist throws, the code after the catch
      // sees a running capture and stops it.
      target.phase = RecordingPhase::recording;
      startClock();
      persist(target);
      co_return;
    }
    // The account changed while the capture started: the start is abandoned.
    bool stopped = false;
    try {
      co_await live(platform_.stop());
      stopped = true;
    } catch (const std::exception&) {
    }
    if (!stopped) {
      // The capture is taken as running, so that the user can pause it.
      target.phase = RecordingPhase::recording;
      startClock();
      persist(target);
      problem_ = "processing_account";
      co_return;
    }
    discardStartup(target, runFolder);
  } catch (const std::exception&) {
    // A coroutine cannot co_await inside a catch handler, so the flag carries the failure out to
    // where the capture can be stopped.
    failed = true;
  }
  if (!failed) co_return;
  problem_ = "storage";
  if (target.phase == RecordingPhase::recording) {
    std::optional<native::RecordingResult> answer;
    try {
      answer = co_await live(platform_.stop());
    } catch (const std::exception&) {
      // The capture may still run: the recording stays "recording" so that it can be paused.
      co_return;
    }
    // A length that is NaN, infinite or negative is left out, since NaN would spoil each later
    // sum. The run then adds nothing to seconds.
    if (answer && std::isfinite(answer->durationSeconds) && answer->durationSeconds >= 0) {
      target.seconds += answer->durationSeconds;
    }
  }
  // endClock also copes with a clock that never started, so a failure before the capture takes the
  // same way out.
  endClock();
  target.phase = RecordingPhase::paused;
}

// Undoes a start whose account changed. If the run folder cannot be deleted it is moved out of
// "segments", the only folder saveSteps collects chunks from, so its audio stays out of the merge.
// The problem is "storage" only when both attempts fail.
void RecordingController::discardStartup(LocalRecording& recording, const std::string& runFolder) {
  bool removed = false;
  try {
    files_->removeAll(runFolder);
    removed = true;
  } catch (const std::exception&) {
    const std::string name = runFolder.substr(runFolder.rfind('/') + 1);
    try {
      files_->rename(runFolder, directory(recording) + "/discarded-" + name);
      removed = true;
    } catch (const std::exception&) {
    }
  }
  recording.phase = RecordingPhase::paused;
  persist(recording);
  problem_ = removed ? "processing_account" : "storage";
  // The recording may belong to an account that is no longer the current one, so current_ is
  // chosen anew.
  reconcileCurrent();
}

QCoro::Task<> RecordingController::pause() {
  if (!capturing() || busy_) co_return;
  busy_ = true;
  problem_.reset();
  notify();
  // Keeps the recording alive and fixed for the whole pause, even if current_ changes during the
  // wait.
  Recording target = current_;
  bool failed = false;
  try {
    co_await pauseCapture(*target, false);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) problem_ = "storage";
  // The exchange uses the pending failure up, and "write" replaces "storage" as the more exact
  // cause. If the stop itself failed, the phase is still recording and the flag is kept.
  if (target->phase != RecordingPhase::recording && std::exchange(writeFailurePending_, false)) {
    // The capture failed to write while it was being stopped.
    problem_ = "write";
  }
  reconcileCurrent();
  busy_ = false;
  notify();
}

// Stops the native capture and adds the run's length. If the stop throws, nothing has changed yet:
// the phase stays recording and the clock goes on. The clock ends before the length is added, or
// elapsed() would count this run twice.
QCoro::Task<> RecordingController::pauseCapture(LocalRecording& recording, bool finishing) {
  const std::optional<native::RecordingResult> answer = co_await live(platform_.stop());
  endClock();
  recording.phase = RecordingPhase::paused;
  if (const auto run = streamFor(recording)) {
    // Saving ends the stream for good, while a plain pause leaves it open for a later resume.
    if (finishing) {
      run->finish();
    } else {
      run->pause();
    }
  }
  if (answer && std::isfinite(answer->durationSeconds) && answer->durationSeconds >= 0) {
    recording.seconds += answer->durationSeconds;
  }
  persist(recording);
}

// Saves the given recording or the current one. Given explicitly, it is refused during a capture;
// without an argument, a running capture is paused first by saveSteps.
QCoro::Task<> RecordingController::save(Recording recording) {
  if (busy_) co_return;
  if (recording) {
    if (!visibleTo(*recording)) {
      setProblem("processing_account");
      co_return;
    }
    if (capturing() || (unfinished() && current_ != recording)) {
      setProblem("finish_current");
      co_return;
    }
    current_ = recording;
  }
  // A recording whose phase is saved but whose note was not acknowledged passes this test, so
  // saving can be repeated until the note is stored.
  if (!current_ || (current_->phase == RecordingPhase::saved && current_->noteSaved)) co_return;
  if (!visibleTo(*current_)) {
    setProblem("processing_account");
    co_return;
  }
  busy_ = true;
  problem_.reset();
  notify();
  bool failed = false;
  try {
    co_await saveSteps(current_);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) problem_ = "storage";
  reconcileCurrent();
  busy_ = false;
  notify();
}

// Goes from pause through merge and session file to the note, writing the session file after the
// merge and again after the acknowledgement. A throw on the way reaches save, which reports
// "storage".
QCoro::Task<> RecordingController::saveSteps(Recording recording) {
  LocalRecording& target = *recording;
  if (capturing()) co_await pauseCapture(target, true);
  // The capture has ended; a write failure it reported meanwhile ended with it.
  if (target.phase != RecordingPhase::recording) writeFailurePending_ = false;

  // Collects the chunks of all runs in capture order. With none, the recording keeps its phase and
  // can be resumed.
  std::vector<std::string> chunks = files_->chunkFiles(directory(target) + "/segments");
  if (chunks.empty()) {
    problem_ = "no_audio";
    co_return;
  }
  std::string output = filePath(target);
  const Value::Map answer = co_await live(platform_.merge(std::move(chunks), std::move(output)));
  const std::optional<Merged> merged = checkedMerge(answer);
  if (!merged) {
    problem_ = "merge";
    co_return;
  }
  // The merged file's own length replaces the sum of the run lengths.
  target.seconds = merged->seconds;
  target.skipped = merged->skipped;
  target.output = LocalRecording::outputFileName;
  target.phase = RecordingPhase::saved;
  persist(target);

  std::string id = target.id;
  const std::optional<Value::Map> existing = co_await live(api_.getNote(id));
  Value::Map note = recordingNoteSeed(target);
  // Members of the stored note win over the seed, so a title changed there survives. This works on
  // whole top-level members: a stored "meta" replaces the seed's entirely.
  if (existing) {
    for (const auto& [key, value] : *existing) note.insert_or_assign(key, value);
  }
  // Set after the stored members so that it always describes the file just merged. The length is
  // rounded to milliseconds: 12.3456 seconds becomes 12346.
  note.insert_or_assign(
      "audio",
      Value::list({Value::map(
          {{"idx", 0},
           {"key", "recordings/" + target.id + "/" + LocalRecording::outputFileName},
           {"sha256", merged->sha256},
           {"bytes", merged->bytes},
           {"t0_ms", 0},
           {"duration_ms", static_cast<std::int64_t>(std::llround(merged->seconds * 1000))},
           {"codec", "audio/mp4"}})}));
  const std::string acknowledged = co_await live(api_.saveLocalNote(std::move(note)));
  // The store must answer with the same id. Otherwise noteSaved stays false and the note is sent
  // again at the next save.
  if (acknowledged != target.id) throw std::runtime_error("save acknowledgement");
  target.noteSaved = true;
  persist(target);
  interrupted_.erase(target.id);
  notice_ = interrupted_.empty() ? std::nullopt : std::optional<std::string>("recovered");
  if (target.processingSource == "local") co_await retryProcessing(recording);
  maybeRequestSummary(recording);
}

// Writes a temporary file, flushes it and renames it over the session file, so that a crash leaves
// either the old text or the new one, not a half. It throws on failure.
void RecordingController::persist(const LocalRecording& recording) {
  const std::string folder = directory(recording);
  files_->createDirectories(folder);
  const std::string temporary = folder + "/" + LocalRecording::sessionFileName + ".tmp";
  files_->writeFlushed(temporary, recording.toJsonText());
  files_->rename(temporary, folder + "/" + LocalRecording::sessionFileName);
}

// Leaves current_ alone during a start or a capture, even when the account may not see it, because
// pausing needs it. Otherwise an invisible one is dropped and the first visible unsaved item of
// the list takes its place. A visible current recording stays, saved or not.
void RecordingController::reconcileCurrent() {
  if (capturing() || (current_ && current_->phase == RecordingPhase::starting)) return;
  if (current_ && !visibleTo(*current_)) current_.reset();
  if (current_) return;
  for (const Recording& item : items_) {
    if (visibleTo(*item) && item->phase != RecordingPhase::saved) {
      current_ = item;
      return;
    }
  }
}

}  // namespace quendrile::ui::state
