// The records that travel on the dictation channel, decoded member by member: the dictation
// snapshot, the native status, recording events and results, the local engine's status and the
// model install's progress, with the engine and quick-note enumerations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/names/names.h"
#include "platform/channel/value.h"

namespace quendrile::native {

enum class QuicknoteEvent { begin, end, cancel };
constexpr auto name_table(names::Of<QuicknoteEvent>) {
  return names::table<QuicknoteEvent>({{QuicknoteEvent::begin, "quicknoteBegin"},
                                       {QuicknoteEvent::end, "quicknoteEnd"},
                                       {QuicknoteEvent::cancel, "quicknoteCancel"}});
}

// The on-device recognition engine; its name is the wire value of setAsrEngine and of the
// local_asr_engine setting.
enum class LocalAsrEngine { whisper, qwen };
constexpr auto name_table(names::Of<LocalAsrEngine>) {
  return names::table<LocalAsrEngine>(
      {{LocalAsrEngine::whisper, "whisper"}, {LocalAsrEngine::qwen, "qwen"}});
}

// The state of the Qwen model files; the names are the qwenModelState words of asrStatus.
enum class LocalModelState { absent, invalid, ready };
constexpr auto name_table(names::Of<LocalModelState>) {
  return names::table<LocalModelState>({{LocalModelState::absent, "absent"},
                                        {LocalModelState::invalid, "invalid"},
                                        {LocalModelState::ready, "ready"}});
}

// The dictation snapshot of the native event "state". Text members must be texts or null.
struct DictationState {
  std::string state = "idle";
  std::optional<std::string> text;
  std::optional<std::string> raw;
  std::optional<std::string> outcome;
  std::optional<std::string> reason;
  std::optional<std::string> message;
  std::optional<std::string> polish;
  std::vector<std::int64_t> snippetFired;
  std::optional<std::string> route;
  bool undoable = false;
  bool capped = false;
  bool canRetry = false;  // "can_retry", else "canRetry"

  static DictationState fromJson(const channel::Value& value);

  bool isListening() const { return state == "listening"; }
  bool isCommand() const { return state == "commandRan" || state == "commandRefused"; }
  bool isTerminal() const {
    return state == "finished" || state == "refused" || state == "failed" || isCommand();
  }
  bool polishDegraded() const { return polish && polish->starts_with("degraded"); }
  bool sttDegraded() const { return route == "local_fallback"; }

  friend bool operator==(const DictationState&, const DictationState&) = default;
};

// The answer of the channel method "status".
struct NativeStatus {
  std::string accessibility = "notGranted";
  std::string inputMonitoring = "notDetermined";
  std::int64_t microphone = 0;  // 3 granted, 2 denied, 1 restricted, else not determined
  std::string modelsDirectory;
  std::string model;
  bool modelPresent = false;
  bool modelPending = false;
  std::int64_t modelSizeMB = 0;
  std::string modelURL;
  bool modelLoads = false;
  bool modelBundled = false;
  bool sessionLive = false;
  bool hotkeyRegistered = false;
  bool imeEnabled = false;
  bool imeSelected = false;
  std::string fullAccess = "not_determined";
  std::optional<bool> keyboardSeesFn;
  std::optional<std::string> fnKeyClaim;  // an empty text counts as none
  std::optional<std::int64_t> inputSourceCount;
  std::optional<std::string> problem;
  // Why this copy never opens at login ("build_tree": it runs from its build folder).
  std::optional<std::string> launchAtLoginRefusal;
  // Whether password fields can be told apart (the accessibility bus runs); absent counts as so.
  bool passwordFieldCheck = true;

  static NativeStatus fromJson(const channel::Value& value);
  friend bool operator==(const NativeStatus&, const NativeStatus&) = default;
};

// The map of the native event "recording".
struct RecordingEvent {
  std::string kind = "unknown";  // "level", "sourceStalled", "writeFailed", "playbackEnded", ...
  double mic = 0;
  double system = 0;
  std::optional<std::string> playbackId;
  std::optional<std::string> playbackToken;
  std::optional<std::string> reason;
  std::optional<std::string> source;  // "mic" or "system"

  static RecordingEvent fromJson(const channel::Value& value);
  friend bool operator==(const RecordingEvent&, const RecordingEvent&) = default;
};

// The answer of stopRecording.
struct RecordingResult {
  double durationSeconds = 0;

  static RecordingResult fromJson(const channel::Value& value);
  friend bool operator==(const RecordingResult&, const RecordingResult&) = default;
};

// The answer of asrStatus.
struct LocalAsrStatus {
  bool supported = false;
  LocalAsrEngine selected = LocalAsrEngine::whisper;
  LocalModelState modelState = LocalModelState::absent;
  std::optional<std::string> problem;  // "busy", "helper_unavailable", "helper_failed", ...

  static LocalAsrStatus fromJson(const channel::Value& value);
  // Qwen can be used: supported, its model ready and its helper neither missing nor failed.
  bool qwenReady() const {
    return supported && modelState == LocalModelState::ready && problem != "helper_unavailable" &&
           problem != "helper_failed";
  }
  friend bool operator==(const LocalAsrStatus&, const LocalAsrStatus&) = default;
};

// The map of the native event "qwenModelProgress".
struct LocalModelProgress {
  std::int64_t receivedBytes = 0;  // never below 0
  std::int64_t totalBytes = 0;     // never below 0

  static LocalModelProgress fromJson(const channel::Value& value);
  // receivedBytes / totalBytes within 0..1, or nothing while the total is unknown.
  std::optional<double> fraction() const;
  friend bool operator==(const LocalModelProgress&, const LocalModelProgress&) = default;
};

}  // namespace quendrile::native
