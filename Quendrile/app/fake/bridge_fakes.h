// Scriptable stand-ins for the ports of the dictation bridge. Each records what it was asked
// in its own counters and, when given one, in a shared call log that shows the order.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Quendrile/app/bridge_ports.h"
#include "Quendrile/app/local_engine.h"
#include "platform/desktop/system_shortcuts.h"

namespace quendrile::app::fake {

// An ordered list of calls, shared by several doubles; safe from any thread.
class CallLog {
 public:
  void add(std::string entry);
  std::vector<std::string> entries() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Creates a fresh recogniser per key (or fails as scripted) and counts creations and
// disposals. Called on the engine store's queue.
class FakeEngines final : public LocalEngines {
 public:
  explicit FakeEngines(std::shared_ptr<CallLog> log = nullptr) : log_(std::move(log)) {}
  // Creating this key throws std::runtime_error(message) from now on.
  void failFor(const ModelKey& key, std::string message);
  // Runs inside every create, on the store's queue (may block, say).
  void setOnCreate(std::function<void(const ModelKey&)> hook);

  LocalRecognizer create(const ModelKey& key) override;
  void dispose(LocalRecognizer& recognizer) override;
  // Whether the Qwen helper counts as runnable here; false until set.
  void setQwenCanRun(bool value) { qwenCanRun_ = value; }
  bool qwenCanRun() const override { return qwenCanRun_; }

  int creates() const;
  int disposes() const;
  // Disposals of the recognisers made for this key.
  int disposesOf(const ModelKey& key) const;

 private:
  std::shared_ptr<CallLog> log_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> failures_;
  std::function<void(const ModelKey&)> onCreate_;
  int creates_ = 0;
  int disposes_ = 0;
  std::map<std::string, int> disposedByKey_;
  std::atomic<bool> qwenCanRun_ = false;
};

// A key's text for logs: "whisper:<path>" or "qwen".
std::string describe(const ModelKey& key);

class FakeTranscriber final : public RecordingTranscriberPort {
 public:
  // Starts (or, with nothing, ends) the running job.
  void setActive(std::optional<std::string> recordingID);
  std::shared_ptr<dictation::RecordingCancellation> cancellation() const { return cancellation_; }
  std::optional<ActiveTranscription> active() const override;
  // Records the request; the job then runs until setActive(std::nullopt).
  void start(TranscriptionRequest request, std::function<void(LendRecognizer)> prepareRecognizer,
             std::function<void(const RecordingJobResult&, std::function<void()>)> finalize,
             std::function<void(RecordingJobResult)> completion) override;
  void cancel(const std::string& recordingID) override;
  const std::vector<TranscriptionRequest>& requests() const { return requests_; }
  // The functions the last start was given.
  std::function<void(LendRecognizer)> prepareRecognizer;
  std::function<void(const RecordingJobResult&, std::function<void()>)> finalize;
  std::function<void(RecordingJobResult)> completion;

 private:
  std::optional<std::string> recordingID_;
  std::shared_ptr<dictation::RecordingCancellation> cancellation_;
  std::vector<TranscriptionRequest> requests_;
};

class FakeDiarizer final : public RecordingDiarizerPort {
 public:
  explicit FakeDiarizer(std::shared_ptr<CallLog> log = nullptr) : log_(std::move(log)) {}
  void setBusy(bool busy) { busy_ = busy; }
  bool isBusy() const override { return busy_; }
  void cancelActive() override;
  int cancels() const { return cancels_; }
  void setAvailable(bool available) { available_ = available; }
  bool isAvailable() const override { return available_; }
  // Records the request and becomes busy; the completion is kept for the test to call.
  void start(DiarizationRequest request,
             std::function<void(RecordingJobResult)> completion) override;
  void cancel(const std::string& recordingID) override;
  const std::vector<DiarizationRequest>& requests() const { return requests_; }
  std::function<void(RecordingJobResult)> takeCompletion() { return std::move(completion_); }

 private:
  std::shared_ptr<CallLog> log_;
  bool busy_ = false;
  bool available_ = false;
  int cancels_ = 0;
  std::optional<std::string> recordingID_;
  std::vector<DiarizationRequest> requests_;
  std::function<void(RecordingJobResult)> completion_;
};

class FakeMeetingCapture final : public MeetingCapturePort {
 public:
  struct Start {
    std::filesystem::path dir;
    int chunkSeconds = 0;
    bool processingPCM = false;
  };
  explicit FakeMeetingCapture(std::shared_ptr<CallLog> log = nullptr) : log_(std::move(log)) {}
  void setOnEvent(EventHook hook) override { hook_ = std::move(hook); }
  // Records the start and begins recording, or throws what failStartWith set.
  void start(const std::filesystem::path& dir, int chunkSeconds, bool processingPCM) override;
  std::optional<CaptureResult> stop() override;
  bool isRecording() const override { return recording_; }
  void setRecording(bool recording) { recording_ = recording; }
  // The next starts throw this.
  void failStartWith(std::exception_ptr failure) { failure_ = std::move(failure); }
  // Raises an event as the capture's own threads would.
  void raise(const recording::CaptureEvent& event) const;
  const EventHook& hook() const { return hook_; }
  const std::vector<Start>& starts() const { return starts_; }
  int stops() const { return stops_; }

 private:
  std::shared_ptr<CallLog> log_;
  bool recording_ = false;
  int stops_ = 0;
  EventHook hook_;
  std::exception_ptr failure_;
  std::vector<Start> starts_;
};

class FakePlayback final : public RecordingPlaybackPort {
 public:
  explicit FakePlayback(std::shared_ptr<CallLog> log = nullptr,
                        std::function<void(const std::string&)> onEnd = {})
      : log_(std::move(log)), onEnd_(std::move(onEnd)) {}
  // play() answers this (true until set).
  void setPlays(bool plays) { plays_ = plays; }
  bool play() override;
  // Reports "stopped" on the main queue the first time, like a player under way.
  void stop() override;
  // Ends the playback by itself with `reason`, on the main queue.
  void end(const std::string& reason);
  int plays() const { return plays_count_; }
  int stops() const { return stops_; }

 private:
  std::shared_ptr<CallLog> log_;
  std::function<void(const std::string&)> onEnd_;
  bool plays_ = true;
  bool ended_ = false;
  int plays_count_ = 0;
  int stops_ = 0;
};

class FakeQwenModels final : public QwenModelsPort {
 public:
  explicit FakeQwenModels(std::shared_ptr<CallLog> log = nullptr) : log_(std::move(log)) {}
  void setInstalling(bool value) { installing_ = value; }
  void setReady(bool value) { ready_ = value; }
  void setFolderExists(bool value) { folder_ = value; }

  const dictation::QwenModelCatalog& catalog() const override { return catalog_; }
  bool isInstalling() const override { return installing_; }
  void cancelInstall() override;
  // Starts nothing; answers false.
  bool install(std::function<void(std::int64_t, std::int64_t)>, std::function<void(bool)>) override;
  bool quickReady() const override { return ready_; }
  bool folderExists() const override { return folder_; }
  bool remove() override;
  void setRemoveSucceeds(bool value) { removeSucceeds_ = value; }
  int cancels() const { return cancels_; }
  int removals() const { return removals_; }

 private:
  std::shared_ptr<CallLog> log_;
  bool installing_ = false;
  bool ready_ = false;
  bool folder_ = false;
  bool removeSucceeds_ = true;
  int cancels_ = 0;
  int removals_ = 0;
  dictation::QwenModelCatalog catalog_ = dictation::QwenModelCatalog::standard();
};

class FakeShortcuts final : public ShortcutPort {
 public:
  explicit FakeShortcuts(std::shared_ptr<CallLog> log = nullptr) : log_(std::move(log)) {}
  void registerDictation() override;
  void registerQuicknote() override;
  void unregisterDictation() override;
  void unregisterQuicknote() override;
  bool dictationRegistered() const override { return dictation_; }
  void publishSessionLive(bool live) override;
  void resetPress() override;
  void resetGesture() override { ++gestureResets_; }
  bool quicknoteLive() const override { return quicknoteLive_; }
  void setQuicknoteLive(bool live) { quicknoteLive_ = live; }
  bool quicknoteRegistered() const override { return quicknote_; }
  int gestureResets() const { return gestureResets_; }
  int registrations() const { return registrations_; }
  std::vector<bool> sessionLive() const { return live_; }
  int pressResets() const { return resets_; }

 private:
  void note(const std::string& entry);
  std::shared_ptr<CallLog> log_;
  bool dictation_ = false;
  bool quicknote_ = false;
  int registrations_ = 0;
  std::vector<bool> live_;
  int resets_ = 0;
  int gestureResets_ = 0;
  bool quicknoteLive_ = false;
};

class FakeCues final : public FeedbackCuePort {
 public:
  struct Selection {
    std::string previous;
    std::string state;
    bool cancelled;
    friend bool operator==(const Selection&, const Selection&) = default;
  };
  // The cue select answers for a state word; none for other states.
  void answer(const std::string& stateWord, Cue cue) { answers_[stateWord] = cue; }

  std::optional<Cue> select(std::string_view previous, const dictation::SessionState& state,
                            bool cancelled) override;
  void play(Cue cue) override { played_.push_back(cue); }
  void setSoundEnabled(bool enabled) override { soundEnabled_ = enabled; }
  std::optional<bool> soundEnabled() const { return soundEnabled_; }

  const std::vector<Selection>& selections() const { return selections_; }
  const std::vector<Cue>& played() const { return played_; }

 private:
  std::map<std::string, Cue> answers_;
  std::vector<Selection> selections_;
  std::vector<Cue> played_;
  std::optional<bool> soundEnabled_;
};

class FakeAppActivation final : public AppActivationPort {
 public:
  void observe(std::function<void()> onActive) override {
    observers_.push_back(std::move(onActive));
  }
  // The application becomes active.
  void becomeActive() const;
  std::size_t observerCount() const { return observers_.size(); }

 private:
  std::vector<std::function<void()>> observers_;
};

class FakeSystemShortcuts final : public platform::SystemShortcuts {
 public:
  std::optional<platform::FnClaim> claim;
  int sources = 1;
  bool fnReaches = false;
  std::optional<platform::FnClaim> fnKeyClaim() override { return claim; }
  int inputSourceCount() override { return sources; }
  bool fnReachesApplications() override { return fnReaches; }
};

}  // namespace quendrile::app::fake
