/*
 * Stands in for the native side of the dictation channel by installing one handler on the shell
 * end of the messenger. The handler records each incoming call first, then either parks its result
 * callback or answers at once. An answer comes from the test's script for that method if there is
 * one, and otherwise from built-in defaults. Events travel the other way, through sendEvent, and
 * are not recorded as calls. Scripts, holds and records are shared by all these paths, so a script
 * may be changed up to the moment a call is answered.
 */
#include "interface/state/tests/scripted_native.h"

#include "interface/native/dictation_channel.h"

namespace quendrile::ui::state::testing {

using channel::Reply;
using channel::Value;

std::vector<std::string> CallLog::only(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    // With the prefix "native:", the line "native:activate" gives "activate"; lines of other ends
    // are dropped and the order is kept.
    if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

ScriptedNative::ScriptedNative(std::shared_ptr<channel::Messenger> messenger,
                               std::shared_ptr<CallLog> log)
    : messenger_(std::move(messenger)), log_(std::move(log)) {
  messenger_->shell().setHandler(native::DictationChannel::channelName,
                                 [this](const channel::MethodCall& call, channel::Result result) {
                                   // Recorded before the hold is checked, so a held call already
                                   // shows in calls() and in the log while it waits for its
                                   // answer.
                                   calls_.push_back({call.method, call.arguments});
                                   log_->lines.push_back("native:" + call.method);
                                   if (holding_.contains(call.method)) {
                                     // The result callback is kept with the call; the caller gets
                                     // no answer until answerHeld() invokes it.
                                     held_.push_back({{call.method, call.arguments}, result});
                                     return;
                                   }
                                   result(reply(call.method, call.arguments));
                                 });
}

ScriptedNative::~ScriptedNative() {
  // The handler captures this, and the shared messenger may live longer than this object, so the
  // handler is replaced with an empty one here.
  messenger_->shell().setHandler(native::DictationChannel::channelName, {});
}

void ScriptedNative::answer(const std::string& method, Answer answer) {
  // Replaces an earlier script for the method. Scripts are looked up when the answer is made, so a
  // call already held also gets the new one.
  answers_[method] = std::move(answer);
}

void ScriptedNative::answer(const std::string& method, Value value) {
  answers_[method] = [value](const Value&) { return Reply(value); };
}

void ScriptedNative::unanswered(const std::string& method) {
  answers_[method] = [](const Value&) { return Reply::notImplemented(); };
}

void ScriptedNative::hold(const std::string& method) { holding_.insert(method); }

void ScriptedNative::answerHeld() {
  // The holds are lifted and the waiting calls moved to a local list before any result runs. A
  // result may lead to another call on this channel; that call is then answered directly, and the
  // list being walked does not change.
  holding_.clear();
  std::vector<std::pair<NativeCall, channel::Result>> held = std::move(held_);
  held_.clear();
  for (auto& [call, result] : held) result(reply(call.method, call.arguments));
}

void ScriptedNative::sendEvent(const std::string& method, Value arguments,
                               std::shared_ptr<std::optional<Reply>> reply) {
  channel::ReplyCallback onReply;
  if (reply) {
    // The callback shares ownership of the slot, so a late reply still has somewhere to land.
    // Without a slot the callback stays empty.
    onReply = [reply](const Reply& answer) { *reply = answer; };
  }
  messenger_->shell().send(native::DictationChannel::channelName,
                           channel::MethodCall{method, std::move(arguments)}, std::move(onReply));
}

std::vector<Value> ScriptedNative::callsOf(const std::string& method) const {
  std::vector<Value> out;
  for (const auto& call : calls_) {
    if (call.method == method) out.push_back(call.arguments);
  }
  return out;
}

Value::Map ScriptedNative::defaultStatus() {
  return Value::Map{{"accessibility", "working"},
                    {"inputMonitoring", "granted"},
                    {"microphone", 3},
                    {"modelsDirectory", "/models"},
                    {"model", "ggml-large-v3-turbo-q5_0.bin"},
                    {"modelPresent", true},
                    {"modelPending", false},
                    {"modelSizeMB", 547},
                    {"modelURL", "https://models.example/ggml.bin"},
                    {"modelLoads", true},
                    {"modelBundled", false},
                    {"hotkeyRegistered", true},
                    {"imeEnabled", false},
                    {"imeSelected", false},
                    {"fullAccess", "not_determined"},
                    {"keyboardSeesFn", false},
                    {"inputSourceCount", 1}};
}

Reply ScriptedNative::reply(const std::string& method, const Value& arguments) const {
  // A script takes precedence over every default below, including the status map.
  if (const auto found = answers_.find(method); found != answers_.end()) {
    return found->second(arguments);
  }
  // The default for the three list setters is the number of entries received: two terms answer 2,
  // and a missing key or a value that is not a list answers 0.
  auto listSize = [&](const char* key) -> Value {
    const Value* list = arguments.find(key);
    return list && list->isList() ? Value(static_cast<std::int64_t>(list->asList().size()))
                                  : Value(0);
  };
  if (method == "setVocabulary") return Reply(listSize("terms"));
  if (method == "setReplacements") return Reply(listSize("pairs"));
  if (method == "setSnippets") return Reply(listSize("rules"));
  if (method == "setInputDevice") {
    const Value* device = arguments.find("device");
    return Reply(device ? *device : Value("system"));
  }
  if (method == "setLaunchAtLogin") {
    const Value* enabled = arguments.find("enabled");
    return Reply(enabled ? *enabled : Value());
  }
  if (method == "status") return Reply(Value(defaultStatus()));
  if (method == "inputDevices") return Reply(Value::list({"Built-in Microphone", "USB Mic"}));
  // These methods answer null. A method not named in this function falls through to true, so one
  // whose caller expects null has to be added here or scripted.
  if (method == "setProcessing" || method == "setVoiceBar" || method == "setHistoryCapture" ||
      method == "setKeyboardCopy" || method == "acknowledge" || method == "launchAtLogin" ||
      method == "lastDictationApp" || method == "openBackup" || method == "saveBackup") {
    return Reply(Value());
  }
  return Reply(Value(true));
}

}  // namespace quendrile::ui::state::testing
