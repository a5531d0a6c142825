/*
 * Turns the loosely typed maps that arrive over the channel into typed records. Each fromJson
 * wraps its value in a MemberReader labelled with the record's name, then fills the record member
 * by member, with defaults where a member may be missing. Some members are read for a check alone
 * and are not stored. The engine status is decoded more leniently than the rest, by looking at the
 * kind of a value before using it.
 */
#include "interface/native/dictation_records.h"

#include <algorithm>

#include "interface/native/value_reading.h"

namespace quendrile::native {

using channel::Value;

DictationState DictationState::fromJson(const Value& value) {
  const MemberReader members(value, "DictationState");
  DictationState state;
  state.state = members.text("state", "idle");
  state.text = members.optionalText("text");
  state.raw = members.optionalText("raw");
  state.outcome = members.optionalText("outcome");
  state.reason = members.optionalText("reason");
  state.message = members.optionalText("message");
  state.polish = members.optionalText("polish");
  // A missing list leaves snippetFired empty.
  if (const Value::List* fired = members.list("snippetFired")) {
    for (const Value& id : *fired) {
      // One item that gives no number rejects the whole state, and the error names the kind that
      // was found.
      const auto number = truncatedNumber(id);
      if (!number) {
        throw TypeError("DictationState.snippetFired should hold numbers, found " +
                        std::string(channel::kindName(id.kind())));
      }
      state.snippetFired.push_back(*number);
    }
  }
  state.route = members.optionalText("route");
  state.undoable = members.boolean("undoable");
  state.capped = members.boolean("capped");
  // The spelling can_retry wins whenever it is present, even when it is false; canRetry is read
  // only without it. With can_retry false and canRetry true, the result is false.
  const auto canRetry = members.optionalBool("can_retry");
  state.canRetry = canRetry ? *canRetry : members.boolean("canRetry");
  return state;
}

NativeStatus NativeStatus::fromJson(const Value& value) {
  const MemberReader members(value, "NativeStatus");
  NativeStatus status;
  status.accessibility = members.text("accessibility", "notGranted");
  status.inputMonitoring = members.text("inputMonitoring", "notDetermined");
  status.microphone = members.integer("microphone");
  status.modelsDirectory = members.text("modelsDirectory");
  status.model = members.text("model");
  status.modelPresent = members.boolean("modelPresent");
  status.modelPending = members.boolean("modelPending");
  status.modelSizeMB = members.integer("modelSizeMB");
  status.modelURL = members.text("modelURL");
  status.modelLoads = members.boolean("modelLoads");
  status.modelBundled = members.boolean("modelBundled");
  status.sessionLive = members.boolean("sessionLive");
  status.hotkeyRegistered = members.boolean("hotkeyRegistered");
  status.imeEnabled = members.boolean("imeEnabled");
  status.imeSelected = members.boolean("imeSelected");
  status.fullAccess = members.text("fullAccess", "not_determined");
  status.keyboardSeesFn = members.optionalBool("keyboardSeesFn");
  status.fnKeyClaim = members.optionalText("fnKeyClaim");
  // An empty claim is stored as no claim, so readers of the record need to test only for presence.
  if (status.fnKeyClaim && status.fnKeyClaim->empty()) status.fnKeyClaim.reset();
  status.inputSourceCount = members.truncated("inputSourceCount");
  status.problem = members.optionalText("problem");
  status.launchAtLoginRefusal = members.optionalText("launchAtLoginRefusal");
  // A missing value counts as true, so the check is off only when the native side says so
  // explicitly.
  status.passwordFieldCheck = members.optionalBool("passwordFieldCheck").value_or(true);
  // These three members have no place in the record; the calls only check their kind.
  members.expectBoolOrNull("ready");
  members.expectTextOrNull("coreVersion");
  members.expectTextOrNull("language");
  return status;
}

RecordingEvent RecordingEvent::fromJson(const Value& value) {
  const MemberReader members(value, "RecordingEvent");
  RecordingEvent event;
  event.kind = members.text("kind", "unknown");
  // A missing level reads as 0, for mic and system alike.
  event.mic = members.real("mic").value_or(0);
  event.system = members.real("system").value_or(0);
  event.playbackId = members.optionalText("playbackId");
  event.playbackToken = members.optionalText("playbackToken");
  event.reason = members.optionalText("reason");
  event.source = members.optionalText("source");
  // As in NativeStatus, the last four members are checked but not kept.
  members.expectNumberOrNull("index");
  members.expectTextOrNull("path");
  members.expectBoolOrNull("enabled");
  members.expectNumberOrNull("seconds");
  return event;
}

RecordingResult RecordingResult::fromJson(const Value& value) {
  const MemberReader members(value, "RecordingResult");
  RecordingResult result;
  // A missing duration reads as 0. The chunks and aec members that follow are read without being
  // stored.
  result.durationSeconds = members.real("durationSeconds").value_or(0);
  (void)members.list("chunks");
  members.expectBoolOrNull("aec");
  return result;
}

LocalAsrStatus LocalAsrStatus::fromJson(const Value& value) {
  const MemberReader members(value, "LocalAsrStatus");
  LocalAsrStatus status;
  // For supported, selected and qwenModelState, a value of an unexpected kind falls back to a
  // default instead of raising an error, so an unfamiliar answer still yields a usable status.
  const Value* supported = members.present("supported");
  status.supported = supported && supported->isBool() && supported->asBool();
  const Value* selected = members.present("selected");
  // Any answer but the text "qwen" selects whisper, including a missing one.
  status.selected = selected && selected->isText() && selected->asText() == "qwen"
                        ? LocalAsrEngine::qwen
                        : LocalAsrEngine::whisper;
  const Value* state = members.present("qwenModelState");
  // The state starts as absent, and just the two texts below change it. An unknown text such as
  // "loading" therefore reads as absent.
  status.modelState = LocalModelState::absent;
  if (state && state->isText()) {
    if (state->asText() == "ready") status.modelState = LocalModelState::ready;
    if (state->asText() == "invalid") status.modelState = LocalModelState::invalid;
  }
  status.problem = members.optionalText("problem");
  members.expectNumberOrNull("qwenModelBytes");
  members.expectTextOrNull("qwenModelVersion");
  return status;
}

LocalModelProgress LocalModelProgress::fromJson(const Value& value) {
  const MemberReader members(value, "LocalModelProgress");
  LocalModelProgress progress;
  // Missing and negative counts both become 0: a received count of -5 is stored as 0. This keeps
  // fraction() from working with negative numbers.
  progress.receivedBytes =
      std::max<std::int64_t>(0, members.truncated("receivedBytes").value_or(0));
  progress.totalBytes = std::max<std::int64_t>(0, members.truncated("totalBytes").value_or(0));
  return progress;
}

// A total of 0 gives no fraction, which also avoids dividing by zero. 50 of 200 bytes gives 0.25,
// while 300 of 200 is clamped to 1.0.
std::optional<double> LocalModelProgress::fraction() const {
  if (totalBytes < 1) return std::nullopt;
  const double part = static_cast<double>(receivedBytes) / static_cast<double>(totalBytes);
  return std::clamp(part, 0.0, 1.0);
}

}  // namespace quendrile::native
