// The one native object behind the dictation channel: it owns the dictation session and the
// local engines, holds the state the interface and the desktop see, and sends the events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quendrile/app/bridge_ports.h"
#include "Quendrile/app/engine_slot.h"
#include "Quendrile/app/local_engine.h"
#include "Quendrile/app/model_preparation.h"
#include "Quendrile/app/recording_model_lease.h"
#include "Quendrile/app/recording_paths.h"
#include "Quendrile/app/serial_resource_store.h"
#include "Quendrile/app/shell_services.h"
#include "Quendrile/dictation/session/dictation_session.h"
#include "Quendrile/dictation/values/dictation_context.h"
#include "Quendrile/dictation/values/processing.h"
#include "core/names/names.h"
#include "core/settings/hotkey.h"
#include "core/settings/settings.h"
#include "platform/channel/messenger.h"
#include "platform/media/audio_files.h"
#include "platform/media/unique_fd.h"

namespace quendrile::app {

// Builds a dictation session (with its own new capture) around a loaded recogniser, reading
// the bridge's dictation context.
using SessionMaker = std::function<std::shared_ptr<dictation::DictationSession>(
    std::shared_ptr<dictation::Recognizer> recognizer,
    std::shared_ptr<const dictation::SharedDictationContext> context)>;

// What the bridge is built over. Every member is required unless it says otherwise.
struct BridgePorts {
  std::shared_ptr<LocalEngines> engines;  // optional: WhisperOnlyEngines
  SessionMaker makeSession;
  std::shared_ptr<RecordingTranscriberPort> transcriber;
  std::shared_ptr<RecordingDiarizerPort> diarizer;
  std::shared_ptr<QwenModelsPort> qwenModels;  // optional: the pinned model, offline
  std::shared_ptr<ShortcutPort> shortcuts;
  std::shared_ptr<FeedbackCuePort> cues;
  std::shared_ptr<AppActivationPort> activation;
  std::shared_ptr<ShellServices> shell;
  // The Whisper model file for a language; optional: the model catalog's path.
  std::function<std::filesystem::path(const std::string& language)> modelPath;
  // A new meeting capture; asked once, by the first recording start that passes its checks.
  std::function<std::shared_ptr<MeetingCapturePort>()> makeCapture;
  // A player of the recording open at `file` (a regular file beneath the recordings root) with
  // its end hook; nothing when the file cannot be played.
  std::function<std::shared_ptr<RecordingPlaybackPort>(
      platform::media::UniqueFd file, std::function<void(const std::string& reason)> onEnd)>
      makePlayer;
  // The media library that joins chunks; optional: FFmpeg.
  std::shared_ptr<platform::media::MediaFiles> media;
  // Shows one file selected in the file manager, else opens its folder with the desktop's
  // default handler; `done` (later, on the main thread) tells whether either worked. Optional:
  // the file's folder is opened through the shell's URL opener.
  std::function<void(const std::filesystem::path& file, std::function<void(bool shown)> done)>
      showFile;
};

// The arguments of an activation; absent ones leave the bridge's values as they are.
struct ActivationRequest {
  std::optional<std::string> modelPath;
  std::optional<std::string> language;
  std::optional<std::string> hotkey;
  std::optional<std::string> processing;
  std::optional<std::string> trigger;
  std::optional<std::string> cancelKey;
  std::optional<std::string> localAsrEngine;
  bool registerHotkeys = false;  // false: the start-up probe

  // Names nothing but (at most) the engine.
  bool engineOnly() const {
    return !modelPath && !language && !hotkey && !processing && !trigger && !cancelKey;
  }
};

// The dictation settings the channel methods and activations set, read as one value.
struct BridgeSettings {
  std::string language = "en";
  std::string hotkeySpec;
  std::string quicknoteSpec;
  quendrile::ProcessingMode processing = quendrile::ProcessingMode::exact_clean;
  std::string inputDeviceUID = "system";
  std::vector<std::string> inputDeviceFallbacks;
  bool voiceBarEnabled = true;
  // The key that cancels a dictation; none for a word that names no cancel key ("none").
  std::optional<CancelKey> cancelKey = CancelKey::escape;
  LocalAsrEngine localAsrEngine = LocalAsrEngine::whisper;
};

// What the desktop (tray, voice bar, menus) hears from the bridge; each may be empty.
struct DesktopHooks {
  // The live state's word and its detail word, after each state change.
  std::function<void(const std::string& state, const std::optional<std::string>& detail)>
      onStateChange;
  // A session was built (true) or dropped for a new activation (false).
  std::function<void(bool ready)> onReadinessChange;
  std::function<void(bool recording, double elapsedSeconds)> onRecordingStateChange;
  // The menu texts the interface pushes, with the languages and the current choices.
  std::function<void(const std::map<std::string, std::string>& copy,
                     const std::vector<std::string>& languages, const std::string& language,
                     const std::string& processing)>
      onMenu;
  std::function<void(bool)> onVoiceBarEnabled;
  std::function<void()> voiceBarCancelled;
  std::function<void(std::int64_t elapsedSeconds)> voiceBarConfirmCancel;
  // A dictation began while another application keeps the cancel key (named for people).
  std::function<void(const std::string& keyName)> voiceBarCancelKeyTaken;
  std::function<void(const std::string&)> pasteFeedback;
  std::function<void(const std::string&)> noticeFeedback;
  // The result of a dictation that ended after the next one began (state and detail words as
  // for onStateChange): shown for a moment beside the live state, which stays.
  std::function<void(const std::string& state, const std::optional<std::string>& detail)>
      earlierResult;
  // A press came while the last dictation's speech was still being recognised: nothing
  // started, the live state ("processing") stays.
  std::function<void()> busyFeedback;
};

// Touched on the main thread only. Lives behind a shared pointer; every callback it installs
// holds it weakly and does nothing once it is gone.
class DictationBridge : public std::enable_shared_from_this<DictationBridge> {
 public:
  static constexpr const char* channelName = "com.zembo.quendrile/dictation";
  static constexpr const char* modelQueueLabel = "com.zembo.quendrile.model-lifecycle";
  using EngineStore = EngineSlot::Store;
  using Lease = RecordingModelLease<ModelKey>;
  using Completion = std::function<void(bool)>;
  using State = dictation::SessionState;

  // Creates the channel and its handler, the engine store and the activation observer; loads
  // nothing, registers no shortcut. Throws std::invalid_argument when a required port is
  // missing.
  static std::shared_ptr<DictationBridge> make(channel::MessengerEnd& messenger, BridgePorts ports);
  ~DictationBridge();
  DictationBridge(const DictationBridge&) = delete;
  DictationBridge& operator=(const DictationBridge&) = delete;

  // --- State and events ---
  // A dictation is listening or processing.
  bool isDictating() const {
    return liveState_ == State::Kind::listening || liveState_ == State::Kind::processing;
  }
  // The kind of the session's last state, as the state handler heard it (idle at first).
  State::Kind liveState() const { return liveState_; }
  std::string_view liveWord() const { return names::of(liveState_); }
  channel::Value asrStatus() const;
  // The `state` event's map of a session state; session values come from `session` now.
  channel::Value encode(const State& state) const;
  // The detail word a state change passes to `onStateChange` (before the app-change rule).
  static std::optional<std::string> detail(const State& state);
  // Invokes an event on the interface without waiting for a reply.
  void sendEvent(const std::string& name, channel::Value arguments = {});
  // Invokes an event and hands its reply to `onReply` on the main thread.
  void sendEvent(const std::string& name, channel::Value arguments, channel::ReplyCallback onReply);
  // Stops everything, in order; called once, when the application terminates.
  void shutdown();

  // --- Engines ---
  // Applies the configuration, joins or refuses when other work holds the engine, prepares
  // the model and builds a new session. The completion is called exactly once, on the main
  // thread, now or when the preparation ends.
  void activate(const ActivationRequest& request, Completion completion);
  // Installs a prepared recogniser; answers whether a session was built.
  bool finishActivation(const EngineStore::Result& result, const std::string& language);
  static dictation::DictationSession::PolishFunction polishHook(
      std::shared_ptr<dictation::PolishClient> client);

  // The session's state handler: events, live state, press state, cue and desktop feedback.
  void handleState(const State& state);
  // The result of a dictation that ended while the next one was already under way: the
  // interface hears of it (and of the live state again right after), the cue plays, and the
  // desktop shows it beside the live state; the press state is the live dictation's and stays.
  void handleEarlierResult(const State& state);
  // A press the session could not start a dictation for, because the last one's speech is
  // still being recognised.
  void handleBusy();

  // --- Shortcuts (the shortcut port registers them over the bridge's fields) ---
  void startHotkey() { ports_.shortcuts->registerDictation(); }
  void stopHotkey() { ports_.shortcuts->unregisterDictation(); }
  void startQuicknoteHotkey() { ports_.shortcuts->registerQuicknote(); }
  void stopQuicknoteHotkey() { ports_.shortcuts->unregisterQuicknote(); }
  // A meeting capture exists and is recording.
  bool meetingRecording() const { return capture_ && capture_->isRecording(); }
  // Stops recording transcription and diarization before a dictation or quick note begins.
  void yieldRecordingWork();

  // --- Actions on the last dictation (menus and the fix-a-word panel) ---
  void pasteLastTranscription();
  void undoPolishFromMenu();
  std::optional<std::string> textForCorrection() const;
  void applyCorrection(const std::string& before, const std::string& after);
  void userPickedLanguage(const std::string& code);
  void userPickedProcessing(const std::string& mode);
  // How long the text-changing actions wait before they touch the focused application.
  static constexpr double actionDelaySeconds = 0.2;
  // How long "word_added" shows before "copied" follows.
  static constexpr double wordAddedSeconds = 1.6;

  // Writes a line to the shell's log.
  void log(const std::string& line) const;

  // --- Recordings ---
  // Marks a running recording transcription cancelled and takes back a borrowed model.
  void cancelRecordingWork();
  // "<home>/.quendrile/recordings" with its links resolved, read afresh for every check.
  RecordingsRoot recordingsRoot() const;
  // The resolved location of a path that lies strictly inside the recordings root.
  std::optional<std::filesystem::path> recordingURL(std::string_view path) const;
  // Sends the capture event to the interface as a `recording` event. Main thread only.
  void emitCapture(const recording::CaptureEvent& event);
  // Raises the playback generation, so that the end of the current player is not reported.
  std::int64_t nextPlaybackGeneration() { return ++playbackGeneration_; }
  // Created on first use.
  Lease& recordingModelLease();
  bool hasRecordingModelLease() const { return lease_ != nullptr; }

  // The local engine slot: recognisers, engine store, model preparation and their problems.
  EngineSlot& engine() { return engine_; }
  const EngineSlot& engine() const { return engine_; }

  // --- Fields (main thread) ---
  std::shared_ptr<dictation::DictationSession> session;
  std::shared_ptr<RecordingTranscriberPort> recordingTranscriber;
  std::shared_ptr<RecordingDiarizerPort> recordingDiarizer;
  std::optional<double> listeningBegan;  // seconds of uptime
  std::optional<double> listeningEnded;  // when the recognition began, while it runs

  // The meeting capture and the recording player, with the playback generation that stops
  // late answers of a player once it is replaced or stopped.
  const std::shared_ptr<MeetingCapturePort>& capture() const { return capture_; }
  void setCapture(std::shared_ptr<MeetingCapturePort> capture) { capture_ = std::move(capture); }
  const std::shared_ptr<RecordingPlaybackPort>& recordingPlayer() const { return recordingPlayer_; }
  void setRecordingPlayer(std::shared_ptr<RecordingPlaybackPort> player) {
    recordingPlayer_ = std::move(player);
  }
  std::int64_t playbackGeneration() const { return playbackGeneration_; }

  // The cloud clients the interface configured; none when it turned them off.
  const std::shared_ptr<dictation::PolishClient>& polishClient() const { return polishClient_; }
  void setPolishClient(std::shared_ptr<dictation::PolishClient> client) {
    polishClient_ = std::move(client);
  }
  const std::shared_ptr<dictation::SttStreaming>& sttClient() const { return sttClient_; }
  void setSttClient(std::shared_ptr<dictation::SttStreaming> client) {
    sttClient_ = std::move(client);
  }

  // The text of the last finished dictation, which the menu and the correction panel act on.
  const std::optional<std::string>& lastTranscription() const { return lastTranscription_; }
  void setLastTranscription(std::optional<std::string> text) {
    lastTranscription_ = std::move(text);
  }
  // A cancel the user asked for is on its way; cleared when the session is idle again.
  bool cancelling() const { return cancelling_; }
  void markCancelling() { cancelling_ = true; }

  const BridgeSettings& settings() const { return settings_; }
  // Every write to the settings goes through here: `change` gets them to edit in place.
  template <typename Change>
  void updateSettings(Change&& change) {
    std::forward<Change>(change)(settings_);
  }

  // The trigger word as the interface gave it (reported back unchanged) and the mode read from
  // it once: "toggle" toggles, any other word pushes to talk.
  const std::string& trigger() const { return trigger_; }
  TriggerMode triggerMode() const { return triggerMode_; }
  void setTrigger(std::string word);

  const BridgePorts& ports() const { return ports_; }
  // The desktop's hooks, given whole when the desktop attaches (and replaced whole).
  void attachDesktop(DesktopHooks hooks) { desktop_ = std::move(hooks); }
  const DesktopHooks& desktopHooks() const { return desktop_; }
  // What the dictations read besides their audio; written by the channel methods.
  dictation::SharedDictationContext& dictationContext() { return *context_; }
  const std::shared_ptr<dictation::SharedDictationContext>& sharedDictationContext() const {
    return context_;
  }

 private:
  DictationBridge(channel::MessengerEnd& messenger, BridgePorts ports);
  void start();
  void handle(const channel::MethodCall& call, channel::Result result);
  std::filesystem::path modelPathFor(const std::string& language) const;

  BridgePorts ports_;
  EngineSlot engine_;
  std::shared_ptr<dictation::SharedDictationContext> context_ =
      std::make_shared<dictation::SharedDictationContext>();
  channel::MethodChannel channel_;
  std::unique_ptr<Lease> lease_;
  State::Kind liveState_ = State::Kind::idle;
  DesktopHooks desktop_;
  std::shared_ptr<MeetingCapturePort> capture_;
  std::shared_ptr<RecordingPlaybackPort> recordingPlayer_;
  std::int64_t playbackGeneration_ = 0;
  std::shared_ptr<dictation::PolishClient> polishClient_;
  std::shared_ptr<dictation::SttStreaming> sttClient_;
  std::optional<std::string> lastTranscription_;
  bool cancelling_ = false;
  bool shutDown_ = false;  // the application is ending: no more cues
  BridgeSettings settings_;
  std::string trigger_ = "push_to_talk";
  TriggerMode triggerMode_ = TriggerMode::push_to_talk;
};

}  // namespace quendrile::app
