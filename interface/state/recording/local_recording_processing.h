// The on-device transcription run of one saved recording: window by window through the native
// transcriber, each window checked and then stored in the local store, whose progress record
// (cursor, generation, revision) the run reads back and checks after every step.
#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "interface/native/dictation_channel.h"
#include "interface/native/store_request.h"
#include "interface/state/knowledge/knowledge_scope.h"
#include "interface/state/recording/recording_platform.h"
#include "interface/state/recording/recording_store.h"
#include "platform/channel/value.h"

namespace quendrile::ui::state {

// Why a run ended early: "processing_local_unavailable", "processing_stopped",
// "processing_conflict" or "processing_protocol".
class LocalRecordingFailure : public std::runtime_error {
 public:
  explicit LocalRecordingFailure(std::string code) : std::runtime_error(code), code_(code) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// The store's transcription progress of one recording ("status" of a store answer).
struct LocalRecordingCheckpoint {
  std::string noteId;
  std::string recordingId;
  std::string audioSha256;
  std::int64_t generation = -1;
  std::int64_t revision = -1;
  std::int64_t nextSample = -1;
  std::optional<std::int64_t> totalSamples;
  std::optional<std::string> sourceVersion;
  std::optional<std::string> algorithmVersion;
  std::optional<std::string> modelVersion;
  bool done = false;
  bool cancelled = false;

  friend bool operator==(const LocalRecordingCheckpoint&,
                         const LocalRecordingCheckpoint&) = default;
};

// The "status" member of a store answer as the progress of `recordingId`; a missing status, a
// member of another JSON type or a progress that breaks its rules (ids, digest, counters,
// cursor against the total) throws LocalRecordingFailure "processing_protocol".
LocalRecordingCheckpoint readCheckpoint(const channel::Value::Map& answer,
                                        std::string_view recordingId);

// Whether a window answer of the native transcriber may be stored at `checkpoint`: every
// member by JSON type and rule, the segments in order inside the window.
bool validWindow(const channel::Value::Map& window, const LocalRecordingCheckpoint& checkpoint,
                 std::string_view recordingId);

// A version text of the native side: 1 to `maxLength` characters from "!" to "~", neither
// slash nor backslash.
bool validVersionText(const channel::Value& value, std::size_t maxLength);

// What one run works with; the references must outlive the run.
struct LocalRecordingRunSetup {
  RecordingStore* store = nullptr;
  LocalRecordingTranscriber* transcriber = nullptr;
  native::DictationChannel* channel = nullptr;
  KnowledgeScope scope;
  std::string noteId;
  std::string path;
  std::string language;
  // Whether the recording still belongs to the controller's account and list.
  std::function<bool()> isCurrent;
  // Called after every change of status or progress.
  std::function<void()> onChanged;
  // Unix time in milliseconds.
  std::function<std::int64_t()> nowMilliseconds;
};

// Made with std::make_shared only: a run keeps itself alive while its loop waits.
class LocalRecordingProcessing : public std::enable_shared_from_this<LocalRecordingProcessing> {
 public:
  explicit LocalRecordingProcessing(LocalRecordingRunSetup setup);

  // Transcribes from the stored cursor to the end, a pause request or a failure; never fails.
  QCoro::Task<> run();
  // Shows the stored progress of a run that is not running, without transcribing.
  QCoro::Task<> restore();
  // Stops the run and cancels the stored progress with the generation this run resumed.
  QCoro::Task<> cancel();
  // The loop stops at the next window boundary; finish takes the request back.
  void pause() { paused_ = true; }
  void finish() { paused_ = false; }
  // The recording is current and the native transcriber is ready; any failure is false.
  QCoro::Task<bool> ready();

  const std::string& noteId() const { return setup_.noteId; }
  const std::string& status() const { return status_; }
  const std::optional<std::string>& problem() const { return problem_; }
  double progress() const { return progress_; }
  bool running() const { return running_; }
  bool stopped() const { return stopped_; }
  bool paused() const { return paused_; }
  const std::optional<std::int64_t>& generation() const { return generation_; }

 private:
  // The answer of a resume in flight, which a cancel may wait for.
  struct PendingResume {
    bool settled = false;
    std::optional<std::int64_t> generation;
    std::vector<std::coroutine_handle<>> waiters;
    void settle(std::optional<std::int64_t> answered);
    // Awaits the answer; holds the pending resume by pointer, since an awaiter may be copied.
    struct Wait {
      PendingResume* pending;
      bool await_ready() const noexcept { return pending->settled; }
      void await_suspend(std::coroutine_handle<> waiting) { pending->waiters.push_back(waiting); }
      void await_resume() const noexcept {}
    };
  };

  QCoro::Task<> loop(std::int64_t serial);
  QCoro::Task<LocalRecordingCheckpoint> readStatus();
  // "op", then the scope and the recording id; the caller adds the op's own members.
  native::StoreRequest request(const char* op) const;
  void check(std::int64_t serial) const;
  void setProgress(const LocalRecordingCheckpoint& checkpoint);
  void changed(std::string status, std::optional<std::string> problem = std::nullopt);
  QCoro::Task<> releaseTranscriber();
  QCoro::Task<> cancelCore(std::optional<std::int64_t> generation,
                           std::shared_ptr<PendingResume> pending);

  LocalRecordingRunSetup setup_;
  std::string status_ = "processing_off";
  std::optional<std::string> problem_;
  double progress_ = 0;
  bool running_ = false;
  bool stopped_ = false;
  bool paused_ = false;
  bool engaged_ = false;
  std::int64_t runSerial_ = 0;
  std::optional<std::int64_t> generation_;
  std::shared_ptr<PendingResume> pendingResume_;
};

}  // namespace quendrile::ui::state
