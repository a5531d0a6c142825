// The interface's end of the dictation channel: typed calls to the native bridge, each with a
// fixed default when the native side does not answer, and the bridge's events as Qt signals.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/channel_call.h"
#include "interface/native/dictation_records.h"
#include "platform/channel/messenger.h"

namespace quendrile::native {

// One pair of the personal dictionary's replacements.
struct ReplacementPair {
  std::string from;
  std::string to;
};

// One snippet as the native side expands it.
struct SnippetRule {
  std::int64_t id = 0;
  std::string trigger;
  std::string body;
};

// The application that received the last dictation.
struct LastDictationApp {
  std::string bundleId;
  std::string label;
  friend bool operator==(const LastDictationApp&, const LastDictationApp&) = default;
};

// The optional values of an activation; each one given is sent.
struct ActivationOptions {
  std::optional<std::string> language;
  std::optional<std::string> hotkey;
  std::optional<std::string> processing;
  std::optional<std::string> trigger;
  std::optional<std::string> cancelKey;
};

// Lives on the interface thread (the main queue). Calls through the default-answering path
// turn a missing native handler and a platform error into the method's default; the recording
// calls marked "direct" let them reach the caller as MissingHandlerError and PlatformError. An
// answer of another type than the method's fails with a TypeError.
class DictationChannel : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* channelName = "com.zembo.quendrile/dictation";

  // Installs the handler of native calls on `messenger` (the interface's end) at once, so
  // events can arrive from then on. `relayBaseUrl` is the relay service's base address that
  // setPolish sends (a build setting).
  DictationChannel(const channel::MessengerEnd& messenger, std::string relayBaseUrl,
                   QObject* parent = nullptr);
  // Removes the handler.
  ~DictationChannel() override;

  // Answers the integer of a "correction" event (pairs learned) when set.
  std::function<QCoro::Task<std::int64_t>(std::string before, std::string after)> correctionHandler;

  // --- Set-up and pushes ---
  QCoro::Task<bool> activate(std::string localAsrEngine, ActivationOptions options = {});
  // `copy`: the menu texts plus live texts under "live_" keys; `languages`: "code|label" items.
  QCoro::Task<bool> setMenu(std::map<std::string, std::string> copy, std::string language,
                            std::vector<std::string> languages, std::string processing);
  QCoro::Task<bool> setHotkey(std::string hotkey);
  QCoro::Task<bool> setQuicknoteHotkey(std::string hotkey);
  QCoro::Task<bool> setTrigger(std::string trigger);
  QCoro::Task<bool> setCancelKey(std::string cancelKey);
  QCoro::Task<bool> setLanguage(std::string language);
  // `appContext`: "bundle=category" joined by ";"; `tone`: "category=tone" joined by ";".
  QCoro::Task<std::optional<std::string>> setProcessing(std::string mode, std::string appContext,
                                                        std::string tone);
  QCoro::Task<bool> setInsertion(std::string mode);            // true when unanswered
  QCoro::Task<std::string> setInputDevice(std::string device,  // "system" when unanswered
                                          std::vector<std::string> fallbacks);
  QCoro::Task<bool> setSoundFeedback(bool enabled);
  QCoro::Task<> setVoiceBar(bool on);
  QCoro::Task<> setHistoryCapture(bool enabled);
  QCoro::Task<std::int64_t> setVocabulary(std::vector<std::string> terms);
  QCoro::Task<std::int64_t> setReplacements(std::vector<ReplacementPair> pairs);
  QCoro::Task<std::int64_t> setSnippets(std::vector<SnippetRule> snippets);
  // `url`: the relay's base address while cloud dictation is on, empty while it is off.
  QCoro::Task<bool> setStt(std::string token, std::string url);
  QCoro::Task<bool> setPolish(std::string token);
  QCoro::Task<> setKeyboardCopy(std::map<std::string, std::string> copy);
  QCoro::Task<std::optional<bool>> setLaunchAtLogin(bool enabled);
  QCoro::Task<std::optional<bool>> launchAtLogin();

  // --- Engines ---
  QCoro::Task<bool> setAsrEngine(LocalAsrEngine engine);
  QCoro::Task<std::optional<LocalAsrStatus>> asrStatus();
  QCoro::Task<bool> installQwenModel();
  QCoro::Task<> cancelQwenModelInstall();
  QCoro::Task<bool> removeQwenModel();

  // --- Status and queries ---
  QCoro::Task<std::optional<NativeStatus>> status();
  QCoro::Task<std::optional<LastDictationApp>> lastDictationApp();
  QCoro::Task<std::vector<std::string>> inputDevices();
  QCoro::Task<std::optional<channel::Value::Map>> secureFieldDiagnostics();
  QCoro::Task<std::optional<std::string>> dataDirectory();

  // --- Actions ---
  QCoro::Task<bool> retryHotkey();
  QCoro::Task<bool> undoPolish();
  QCoro::Task<bool> retryLast();
  QCoro::Task<> acknowledge();
  QCoro::Task<bool> requestMicrophone();
  QCoro::Task<bool> requestInputMonitoring();
  QCoro::Task<bool> openSettings(std::string pane);
  QCoro::Task<bool> relaunch();
  QCoro::Task<bool> openURL(std::string url);
  QCoro::Task<bool> openMail(std::string url);
  QCoro::Task<std::optional<std::string>> openBackup();
  QCoro::Task<std::optional<bool>> saveBackup(std::string name, std::string text);

  // --- Meeting recordings ---
  QCoro::Task<bool> recordingSupported();
  QCoro::Task<bool> localRecordingTranscriptionReady();
  QCoro::Task<bool> recordingDiarizationReady();
  // A native refusal (a path outside the recordings folder) throws PlatformError; without a
  // native handler nothing happens.
  QCoro::Task<> revealRecording(std::string path);
  QCoro::Task<bool> playRecording(std::string path, std::string id, std::string token);
  QCoro::Task<> stopRecordingPlayback();
  // Direct: nothing when capture started, else a failure code ("engine_start" for an answer
  // other than true, the platform error's code, "unsupported_os" with no native handler).
  QCoro::Task<std::optional<std::string>> startRecording(std::string dir, double elapsedSeconds);
  // Direct: nothing when the native side answered null.
  QCoro::Task<std::optional<RecordingResult>> stopRecording();
  // Direct: the answer map; {"failure": "merge"} for a null answer.
  QCoro::Task<channel::Value::Map> mergeRecording(std::vector<std::string> paths,
                                                  std::string output);
  // Direct: the window answer map; a null answer throws StateError
  // "local_recording_unavailable".
  QCoro::Task<channel::Value::Map> transcribeRecordingWindow(
      std::string language, std::string path, std::string recordingId,
      std::optional<std::string> sourceVersion, std::int64_t startSample);
  // Direct: the diarization answer map; a null answer throws StateError
  // "recording_diarization_unavailable".
  QCoro::Task<channel::Value::Map> diarizeRecording(std::string path, std::string recordingId,
                                                    std::string sourceVersion);
  QCoro::Task<> cancelRecordingTranscription(std::string recordingId);  // direct
  QCoro::Task<> cancelRecordingDiarization(std::string recordingId);    // direct

  // Closes modelProgress, capWarnings, settingsPicks, states, hotkeyProblems, settingsRequests
  // and cameBackEvents: their later events fail (qwenModelProgress is skipped instead).
  // quicknoteEvents and recordingEvents stay open.
  void dispose();

 Q_SIGNALS:
  // Each signal is emitted on the main queue after the event's handling has returned, in the
  // order the events came.
  void modelProgress(const quendrile::native::LocalModelProgress& progress);
  void states(const quendrile::native::DictationState& state);
  void hotkeyProblems(const std::string& reason);
  // Another application keeps the cancel key `key` (a cancel-key word) or gave it back.
  void cancelKeyTaken(const std::string& key, bool taken);
  void settingsRequests();
  void quicknoteEvents(quendrile::native::QuicknoteEvent event);
  void cameBackEvents();
  void capWarnings();
  void recordingEvents(const quendrile::native::RecordingEvent& event);
  void settingsPicks(const std::string& setting, const std::string& value);

 private:
  void onNativeCall(const channel::MethodCall& call, channel::Result result);
  // Emits on the main queue unless this object is gone by then.
  void post(std::function<void(DictationChannel&)> send);
  // Fails the event when `stream` is one of those dispose closed.
  void requireOpen(const char* stream) const;

  channel::MethodChannel channel_;
  std::string relayBaseUrl_;
  bool disposed_ = false;
};

}  // namespace quendrile::native
