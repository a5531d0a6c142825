// What the dictation bridge needs of the meeting recordings, the Qwen model, the shortcuts,
// the sound cues and the application's activation, each as a small interface of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"
#include "Quendrile/dictation/engines/recording_cancellation.h"
#include "Quendrile/dictation/session/session_state.h"
#include "Quendrile/recording/capture_session.h"
#include "platform/channel/value.h"

namespace quendrile::dictation {
class DictationSession;
class Recognizer;
class WhisperRecognizer;
}  // namespace quendrile::dictation

namespace quendrile::app {

// --- Meeting recordings ---

// The running window transcription of a recording and its cancellation flag.
struct ActiveTranscription {
  std::string recordingID;
  std::shared_ptr<dictation::RecordingCancellation> cancellation;
};

// How a recording job ends: its answer map for the channel, or a failure code.
struct RecordingJobFailure {
  std::string code;
  friend bool operator==(const RecordingJobFailure&, const RecordingJobFailure&) = default;
};
using RecordingJobResult = std::variant<channel::Value, RecordingJobFailure>;

// One window of a recording to transcribe.
struct TranscriptionRequest {
  std::string path;
  std::string recordingID;
  std::int64_t startSample = 0;
  std::optional<std::string> sourceVersion;
  std::string language;
};

// The window-by-window transcriber of recordings. Main thread only.
class RecordingTranscriberPort {
 public:
  // Called once, on the main thread, with the lent recogniser or with nothing.
  using LendRecognizer = std::function<void(std::shared_ptr<dictation::WhisperRecognizer>)>;

  virtual ~RecordingTranscriberPort() = default;
  virtual std::optional<ActiveTranscription> active() const = 0;
  bool isBusy() const { return active().has_value(); }
  // Runs one window: `prepareRecognizer` is called at once and must lend the model (or
  // nothing) through its callback; `finalize` gets the result and a continuation to call once
  // the loan is settled; `completion` then gets the final result. A second start while one
  // runs completes at once with "recording_busy".
  virtual void start(TranscriptionRequest request,
                     std::function<void(LendRecognizer)> prepareRecognizer,
                     std::function<void(const RecordingJobResult&, std::function<void()>)> finalize,
                     std::function<void(RecordingJobResult)> completion) = 0;
  // Cancels the running job when it is this recording's.
  virtual void cancel(const std::string& recordingID) = 0;
};

// One recording to split into speaker turns.
struct DiarizationRequest {
  std::string path;
  std::string recordingID;
  std::optional<std::string> sourceVersion;
};

// The speaker-diarization launcher. Main thread only.
class RecordingDiarizerPort {
 public:
  virtual ~RecordingDiarizerPort() = default;
  virtual bool isBusy() const = 0;
  // Cancels whatever attempt is active; nothing when none is.
  virtual void cancelActive() = 0;
  // The helper and its models are installed.
  virtual bool isAvailable() const = 0;
  // The completion runs once, on the main thread.
  virtual void start(DiarizationRequest request,
                     std::function<void(RecordingJobResult)> completion) = 0;
  // Cancels the active attempt when it is this recording's.
  virtual void cancel(const std::string& recordingID) = 0;
};

// What a stopped meeting capture leaves.
struct CaptureResult {
  std::vector<std::string> chunks;
  double durationSeconds = 0;
  bool aecEnabled = false;
};

// A meeting capture. start() and stop() run synchronously on the capture's own queue.
class MeetingCapturePort {
 public:
  using EventHook = std::function<void(const recording::CaptureEvent&)>;
  virtual ~MeetingCapturePort() = default;
  // Replaces the hook that hears the capture's events, on the capture's own threads.
  virtual void setOnEvent(EventHook hook) = 0;
  // Starts recording chunks of `chunkSeconds` into the run folder `dir`. Throws
  // recording::CaptureStartFailure, or another std::exception whose text says what failed.
  virtual void start(const std::filesystem::path& dir, int chunkSeconds, bool processingPCM) = 0;
  // Nothing when it was not recording.
  virtual std::optional<CaptureResult> stop() = 0;
  // Asked synchronously on the capture's own queue.
  virtual bool isRecording() const = 0;
};

// The playback of one stored recording. Its end hook runs once on the main thread with
// "finished", "failed" or "stopped" for a playback that was under way.
class RecordingPlaybackPort {
 public:
  virtual ~RecordingPlaybackPort() = default;
  // Starts playing; false when nothing could be played (no end is reported then).
  virtual bool play() = 0;
  // Ends the playback; any number of times, from the main thread.
  virtual void stop() = 0;
};

// --- The Qwen model ---

// The Qwen model's installer and catalog, as the bridge reads them.
class QwenModelsPort {
 public:
  virtual ~QwenModelsPort() = default;
  // The pin table and folder of the model.
  virtual const dictation::QwenModelCatalog& catalog() const = 0;
  // An install runs (read under the installer's lock).
  virtual bool isInstalling() const = 0;
  // Cancels a running install; nothing when none runs.
  virtual void cancelInstall() = 0;
  // Starts an install and answers true; false when an install or a removal runs. `progress`
  // (received and total bytes) and `done` (once, true when installed and verified) are called
  // on the installer's threads.
  virtual bool install(std::function<void(std::int64_t received, std::int64_t total)> progress,
                       std::function<void(bool installed)> done) = 0;
  // The installed model passes the quick readiness test.
  virtual bool quickReady() const = 0;
  // Something exists at the model's folder.
  virtual bool folderExists() const = 0;
  // Removes the installed revision; true when it is gone or was never there. False while an
  // install runs, when a folder on the way is a symbolic link, or when removing fails.
  virtual bool remove() = 0;
};

// --- Shortcuts and cues ---

// Registration of the dictation and quick-note shortcuts and the press state that goes with
// them. Main thread only.
class ShortcutPort {
 public:
  virtual ~ShortcutPort() = default;
  virtual void registerDictation() = 0;
  virtual void registerQuicknote() = 0;
  virtual void unregisterDictation() = 0;
  virtual void unregisterQuicknote() = 0;
  virtual bool dictationRegistered() const = 0;
  virtual bool quicknoteRegistered() const = 0;
  // The registered dictation shortcut's session-live flag, set under the shortcut's lock.
  virtual void publishSessionLive(bool live) = 0;
  // Back to no press in progress and no pending cancel confirmation; a pending gesture timer
  // is dropped.
  virtual void resetPress() = 0;
  // Back to no press in progress and the toggle off; a pending gesture timer is dropped and a
  // pending cancel confirmation stays.
  virtual void resetGesture() = 0;
  // A quick note is being dictated through its shortcut.
  virtual bool quicknoteLive() const = 0;
};

enum class Cue { started, success, attention, failure, empty };

// Choosing and playing the sound cue of a state change.
class FeedbackCuePort {
 public:
  virtual ~FeedbackCuePort() = default;
  // The cue for moving from the live state `previous` to `state`; nothing when sound is off.
  virtual std::optional<Cue> select(std::string_view previous, const dictation::SessionState& state,
                                    bool cancelled) = 0;
  virtual void play(Cue cue) = 0;
  // The user's sound-cue setting; until it is first set, sound counts as off.
  virtual void setSoundEnabled(bool enabled) = 0;
};

// The application becoming active (brought to the front).
class AppActivationPort {
 public:
  virtual ~AppActivationPort() = default;
  // Calls `onActive` on the main thread each time the application becomes active, for the
  // life of the process.
  virtual void observe(std::function<void()> onActive) = 0;
};

}  // namespace quendrile::app
