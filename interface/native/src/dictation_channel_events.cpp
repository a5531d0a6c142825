// The native bridge's events on the dictation channel: decoded, answered, then republished as
// signals on the main queue.
#include <exception>

#include "interface/native/decode_errors.h"
#include "interface/native/dictation_channel.h"
#include "interface/native/value_reading.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::native {

using channel::Reply;
using channel::Value;

namespace {

// Every failure carries the same code, so only the message tells them apart.
Reply failure(const std::string& message) { return Reply::error("error", message); }

// Runs the correction handler and answers the event with its integer.
QCoro::Task<> answerCorrection(
    std::function<QCoro::Task<std::int64_t>(std::string, std::string)> handler, std::string before,
    std::string after, channel::Result result) {
  // The reply is prepared inside the try but sent after it, so an exception from result itself is
  // not mistaken for a handler failure and answered a second time.
  std::optional<Reply> reply;
  try {
    reply = Reply::success(co_await handler(std::move(before), std::move(after)));
  } catch (const std::exception& error) {
    reply = failure(error.what());
  }
  result(std::move(*reply));
}

}  // namespace

// Only sets a flag. The channel handler stays registered until destruction, and signals posted
// earlier can still be emitted.
void DictationChannel::dispose() { disposed_ = true; }

// Called inside the try block of onNativeCall and before post(), so a closed stream queues no
// signal.
void DictationChannel::requireOpen(const char* stream) const {
  if (disposed_) throw StateError(std::string("the ") + stream + " stream is closed");
}

void DictationChannel::post(std::function<void(DictationChannel&)> send) {
  // The QPointer becomes null if the object is destroyed before the queued block runs, and the
  // signal is then dropped.
  QPointer<DictationChannel> self(this);
  dispatch::mainQueue().async([self, send = std::move(send)] {
    if (self) send(*self);
  });
}

// Decodes an event by name, queues the matching signal and answers the native side without waiting
// for the signal's receivers. Each path has to use result once: correction takes it over and
// returns early, the others fall through to the final success or to the error reply. A name that
// matches no branch is also answered with success.
void DictationChannel::onNativeCall(const channel::MethodCall& call, channel::Result result) {
  const std::string& name = call.method;
  const Value& arguments = call.arguments;
  try {
    if (name == "state") {
      // Checked before decoding, so after dispose() the closed stream is reported even if the
      // state is malformed.
      requireOpen("states");
      auto state = DictationState::fromJson(arguments);
      post([state = std::move(state)](DictationChannel& self) { Q_EMIT self.states(state); });
    } else if (name == "capWarning") {
      requireOpen("capWarnings");
      post([](DictationChannel& self) { Q_EMIT self.capWarnings(); });
    } else if (name == "hotkeyUnavailable" || name == "quicknoteHotkeyUnavailable") {
      const MemberReader members(arguments, name);
      std::string reason = members.text("reason", "unknown");
      // Both events share one signal, so the prefix marks the source: a quicknote event without a
      // reason arrives as "quicknote: unknown".
      if (name == "quicknoteHotkeyUnavailable") reason = "quicknote: " + reason;
      requireOpen("hotkeyProblems");
      post([reason = std::move(reason)](DictationChannel& self) {
        Q_EMIT self.hotkeyProblems(reason);
      });
    } else if (name == "cancelKeyTaken") {
      const MemberReader members(arguments, name);
      std::string key = members.text("key");
      const bool taken = members.boolean("taken");
      // An event without a key emits nothing but is still answered with success.
      if (!key.empty()) {
        post([key = std::move(key), taken](DictationChannel& self) {
          Q_EMIT self.cancelKeyTaken(key, taken);
        });
      }
    } else if (name == "cameBack") {
      requireOpen("cameBackEvents");
      post([](DictationChannel& self) { Q_EMIT self.cameBackEvents(); });
    } else if (name == "showSettings") {
      requireOpen("settingsRequests");
      post([](DictationChannel& self) { Q_EMIT self.settingsRequests(); });
    } else if (const auto event = names::find<QuicknoteEvent>(name)) {
      // The enum value is copied into the closure, because the optional found here is gone when
      // the block runs.
      post([event = *event](DictationChannel& self) { Q_EMIT self.quicknoteEvents(event); });
    } else if (name == "correction") {
      const MemberReader members(arguments, name);
      std::string before = members.text("before");
      std::string after = members.text("after");
      // Without a handler, or with either text empty, the event is answered with 0 below and no
      // correction runs.
      if (correctionHandler && !before.empty() && !after.empty()) {
        answerCorrection(correctionHandler, std::move(before), std::move(after), std::move(result));
        // result has been moved into the coroutine, so the shared success reply at the end must
        // not be reached.
        return;
      }
      result(Reply::success(0));
      return;
    } else if (name == "recording") {
      auto event = RecordingEvent::fromJson(arguments);
      // The decoded event is moved into the closure, since arguments belongs to the call and may
      // not outlive it.
      post([event = std::move(event)](DictationChannel& self) {
        Q_EMIT self.recordingEvents(event);
      });
    } else if (name == "pickLanguage" || name == "pickProcessing") {
      const bool language = name == "pickLanguage";
      const MemberReader members(arguments, name);
      // The processing event names its member "mode" but is published as "processing":
      // pickProcessing with mode "x" emits settingsPicks("processing", "x").
      std::string value = members.text(language ? "language" : "mode");
      if (!value.empty()) {
        // Comes after the check for an empty value, so an empty pick succeeds even once the
        // streams are closed.
        requireOpen("settingsPicks");
        post([setting = std::string(language ? "language" : "processing"),
              value = std::move(value)](DictationChannel& self) {
          Q_EMIT self.settingsPicks(setting, value);
        });
      }
    } else if (name == "qwenModelProgress") {
      // Progress after dispose(), or in a form other than a map, is ignored and answered with
      // success instead of an error.
      if (!disposed_ && arguments.isMap()) {
        auto progress = LocalModelProgress::fromJson(arguments);
        post([progress](DictationChannel& self) { Q_EMIT self.modelProgress(progress); });
      }
    }
  } catch (const std::exception& error) {
    // Reached when decoding or requireOpen throws, in which case no signal has been queued for the
    // event.
    result(failure(error.what()));
    return;
  }
  result(Reply::success());
}

}  // namespace quendrile::native
