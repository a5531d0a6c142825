// The interface's one owner of meeting recordings: the start-up scan of the recordings folder,
// starting, resuming, pausing and saving captures through the native side, the session file
// of each recording, the native capture and playback events, local transcription, speaker
// identification, the summary hand-off, the account switch and deletion. Every change ends
// with changed().
#pragma once

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interface/native/dictation_records.h"
#include "interface/state/owner_guard.h"
#include "interface/state/recording/local_recording.h"
#include "interface/state/recording/local_recording_processing.h"
#include "interface/state/recording/recording_files.h"
#include "interface/state/recording/recording_platform.h"
#include "interface/state/recording/recording_store.h"
#include "interface/state/recording/speaker_snapshot.h"
#include "platform/channel/value.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/timer.h"

namespace quendrile::ui::state {

// What the controller runs on besides its collaborators; each empty member has the
// application's default.
struct RecordingControllerServices {
  // Monotonic time for the level throttle and the capture clock, wall time for identifiers
  // and creation times. The system clock when none.
  const dispatch::Clock* clock = nullptr;
  // Where the capture clock ticks; the main queue when none.
  dispatch::Queue* timers = nullptr;
  // The file steps; the real ones when none.
  std::shared_ptr<RecordingFiles> files;
  // A secure random integer in 0 .. 2,147,483,646; the system's generator when empty.
  std::function<std::uint32_t()> random;
};

class RecordingController : public QObject {
  Q_OBJECT

 public:
  using Recording = std::shared_ptr<LocalRecording>;

  // The collaborators belong to the caller and must outlive the controller: the store (the
  // facade's adapter in the application), the diarizer, the capture platform, the recordings
  // folder `root` and the transcriber. Subscribes to the platform channel's recording events at
  // once; does no input or output.
  RecordingController(RecordingStore& api, LocalRecordingDiarizer& diarizer,
                      RecordingPlatform& platform, std::string root,
                      LocalRecordingTranscriber& transcriber,
                      RecordingControllerServices services = {}, QObject* parent = nullptr);
  ~RecordingController() override;

  // The start-up scan; never fails (its failures end as problem). Sets ready at its end.
  QCoro::Task<> initialize();
  // Creates a recording for the signed-in account (none signed out) and starts its first
  // capture run.
  QCoro::Task<> start(std::string languageTag, bool summaryConsent,
                      std::optional<std::string> workspaceId,
                      std::optional<std::string> departmentId);
  // The next capture run of `recording`, or of current when none is given.
  QCoro::Task<> resume(Recording recording = nullptr);
  // Ends the running capture run.
  QCoro::Task<> pause();
  // Joins the recording's chunks into its recording file and stores its note.
  QCoro::Task<> save(Recording recording = nullptr);
  // Plays a saved recording; playback events end it.
  QCoro::Task<> play(Recording recording);
  QCoro::Task<> stopPlayback();
  // Shows the joined file in the file viewer; a channel failure reaches the caller.
  QCoro::Task<> reveal(Recording recording);
  // Removes the recording: its background work, note, publication records and folder.
  QCoro::Task<> remove(Recording recording);

  // --- Local transcription ---
  // Starts the transcription of a saved recording whose note is stored (a running one goes on).
  QCoro::Task<> retryProcessing(Recording recording);
  // Shows the stored progress of every local recording of the account, starting nothing.
  QCoro::Task<> restoreProcessing();
  // Cancels the recording's run, not waiting for it.
  void stopProcessing(const LocalRecording& recording);
  // The recording's run, or none.
  std::shared_ptr<LocalRecordingProcessing> streamFor(const LocalRecording& recording) const;
  // Reads the transcriber's readiness and the account's summary workspaces for the dialogs.
  QCoro::Task<> checkProcessing();

  // --- Speakers ---
  SpeakerSnapshot speakersFor(const LocalRecording& recording) const;
  // One identification; failures end as the snapshot's problem, never as errors.
  QCoro::Task<> identifySpeakers(Recording recording);
  QCoro::Task<> cancelSpeakerIdentification(Recording recording);
  // Re-reads availability and the stored speaker state of every recording.
  QCoro::Task<> restoreSpeakers();
  QCoro::Task<> refreshSpeakersSnapshot(Recording recording);

  // --- Summary hand-off and the account ---
  // Records the account's summary consent on the recording once the session file holds it.
  QCoro::Task<bool> authorizeSummary(Recording recording, std::string workspaceId,
                                     std::optional<std::string> departmentId);
  QCoro::Task<> enableSummary(Recording recording, std::string workspaceId,
                              std::optional<std::string> departmentId);
  void setSummaryRefreshOnly(const LocalRecording& recording, bool refreshOnly);
  // Re-targets the controller at another signed-in account (none: signed out).
  void setProcessingAccount(std::optional<std::string> accountId);

  // Nothing is announced or changed afterwards; a running capture is left to the native side.
  void dispose();

  // Hooks of the application state, set once after construction.
  std::function<QCoro::Task<std::vector<channel::Value::Map>>(std::string account)> workspaceLoader;
  std::function<QCoro::Task<bool>(Recording recording, bool replaceExisting)> summaryRunner;
  std::function<QCoro::Task<>(const LocalRecording& recording)> recordingDeleted;

  // --- What the screens read ---
  const std::string& root() const { return root_; }
  const std::vector<Recording>& items() const { return items_; }
  // The store the controller reads and writes its recordings' notes through.
  RecordingStore& store() const { return api_; }
  std::vector<Recording> visibleItems() const;
  const Recording& current() const { return current_; }
  bool supported() const { return supported_; }
  bool ready() const { return ready_; }
  bool busy() const { return busy_; }
  bool disposed() const { return disposed_; }
  const std::optional<std::string>& problem() const { return problem_; }
  const std::optional<std::string>& notice() const { return notice_; }
  double micLevel() const { return micLevel_; }
  double systemLevel() const { return systemLevel_; }
  const std::optional<std::string>& playingId() const { return playingId_; }
  const std::optional<std::string>& account() const { return account_; }
  std::int64_t accountGeneration() const { return accountGeneration_; }
  const std::set<std::string>& interrupted() const { return interrupted_; }
  const std::vector<channel::Value::Map>& workspaces() const { return workspaces_; }
  bool processingReady() const { return processingReady_; }
  bool checkingProcessing() const { return checkingProcessing_; }
  bool workspacesLoading() const { return workspacesLoading_; }
  bool diarizationReady() const { return diarizationReady_; }
  const std::map<std::string, SpeakerSnapshot>& speakerSnapshots() const {
    return speakerSnapshots_;
  }
  std::int64_t speakerGeneration(const std::string& id) const;
  const std::set<std::string>& identifying() const { return identifying_; }
  const std::set<std::string>& summaryRequested() const { return summaryRequested_; }
  const std::set<std::string>& summaryInFlight() const { return summaryInFlight_; }
  const std::set<std::string>& summaryRefreshOnly() const { return summaryRefreshOnly_; }

  // A capture runs: the current recording's phase is "recording".
  bool capturing() const;
  // A current recording exists and is not saved.
  bool unfinished() const;
  // The current recording's seconds plus the running capture clock, in whole milliseconds.
  double elapsed() const;
  bool visibleTo(const LocalRecording& recording) const;
  // Whether the listed recording with this id is processed on this device; nothing when none
  // is listed.
  std::optional<bool> processedLocally(const std::string& id) const;
  bool summaryAvailable() const;
  // The build can summarise recordings at all (a summary runner is installed only with the
  // summary address and a sign-in); without it no screen offers a summary.
  bool summariesBuiltIn() const { return static_cast<bool>(summaryRunner); }
  std::string directory(const LocalRecording& recording) const;
  std::string filePath(const LocalRecording& recording) const;

 Q_SIGNALS:
  void changed();

 private:
  template <class T>
  QCoro::Task<T> live(QCoro::Task<T> task) {
    T value = co_await whileAlive(this, std::move(task));
    if (disposed_) throw Abandoned{};
    co_return value;
  }
  QCoro::Task<> live(QCoro::Task<> task);

  void notify();
  void setProblem(std::string code);
  void onEvent(const native::RecordingEvent& event);
  QCoro::Task<> pauseAfterWriteFailure();

  // Resume's steps from the run folder on; its own failures end as problems.
  QCoro::Task<> startRun(Recording recording, std::int64_t generation);
  // Stops the capture, ends the clock, phase "paused", sets the transcription run's pause
  // request (takes it back when `finishing`), adds the run's duration, writes.
  QCoro::Task<> pauseCapture(LocalRecording& recording, bool finishing);
  // Save's steps from the end of the capture on; a failure reaches the caller.
  QCoro::Task<> saveSteps(Recording recording);
  void discardStartup(LocalRecording& recording, const std::string& runFolder);
  void persist(const LocalRecording& recording);
  void reconcileCurrent();
  bool summaryScopeValid(const std::optional<std::string>& workspaceId,
                         const std::optional<std::string>& departmentId) const;
  // The clock of a running capture: every second it notifies and writes the session file
  // with `seconds` as `elapsed` reads, so that after a crash the recording shows about what
  // its chunks hold. The record in memory keeps the finished runs' seconds.
  void startClock();
  void endClock();
  void persistProgress();
  bool listed(const Recording& recording) const;
  std::int64_t nowMilliseconds() const;

  // Local transcription.
  std::shared_ptr<LocalRecordingProcessing> makeRun(const Recording& recording,
                                                    std::function<void()> onChanged);
  void processingChanged(const Recording& recording);
  // Speakers.
  QCoro::Task<> identifySteps(Recording recording, std::int64_t token,
                              std::int64_t accountGeneration);
  QCoro::Task<> restoreSpeakersFor(Recording recording, std::int64_t accountGeneration);
  void speakerFailure(const Recording& recording, std::string code);
  void setSnapshot(const std::string& id, SpeakerSnapshot snapshot);
  // Summary hand-off.
  void maybeRequestSummary(const Recording& recording);
  QCoro::Task<> handOff(Recording recording);
  // Deletion's steps from the playback stop on; a failure reaches the caller.
  QCoro::Task<> removeSteps(Recording recording);

  RecordingStore& api_;
  LocalRecordingDiarizer& diarizer_;
  RecordingPlatform& platform_;
  std::string root_;
  LocalRecordingTranscriber& transcriber_;
  const dispatch::Clock& clock_;
  dispatch::Queue& timers_;
  std::shared_ptr<RecordingFiles> files_;
  std::function<std::uint32_t()> random_;
  QMetaObject::Connection events_;

  std::vector<Recording> items_;
  Recording current_;
  bool supported_ = false;
  bool ready_ = false;
  bool busy_ = false;
  bool disposed_ = false;
  std::optional<std::string> problem_;
  std::optional<std::string> notice_;
  double micLevel_ = 0;
  double systemLevel_ = 0;
  std::optional<dispatch::Duration> lastLevelAt_;
  std::optional<std::string> playingId_;
  std::string playbackPrefix_;
  std::optional<std::string> playbackToken_;
  std::int64_t playbackGeneration_ = 0;
  std::optional<std::string> account_;
  std::int64_t accountGeneration_ = 0;
  std::vector<channel::Value::Map> workspaces_;
  std::set<std::string> interrupted_;
  std::map<std::string, std::shared_ptr<LocalRecordingProcessing>> runs_;
  bool processingReady_ = false;
  bool checkingProcessing_ = false;
  bool workspacesLoading_ = false;
  bool diarizationReady_ = false;
  std::map<std::string, SpeakerSnapshot> speakerSnapshots_;
  std::map<std::string, std::int64_t> speakerGenerations_;
  std::set<std::string> identifying_;
  std::map<std::string, std::int64_t> speakerRestores_;
  std::set<std::string> summaryRequested_;
  std::set<std::string> summaryInFlight_;
  std::set<std::string> summaryRefreshOnly_;
  // A write failure of the capture that is starting or running arrived while busy.
  bool writeFailurePending_ = false;
  std::optional<dispatch::Duration> clockStartedAt_;
  std::unique_ptr<dispatch::RepeatingTimer> clockTimer_;
};

// The note record a saved recording starts from, in the store's key order.
channel::Value::Map recordingNoteSeed(const LocalRecording& recording);

}  // namespace quendrile::ui::state
