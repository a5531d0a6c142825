/*
 * Offers the native dictation bridge as typed coroutine methods. Each method packs its arguments
 * into a channel value and passes them to a small helper, which awaits the reply and checks its
 * type. On the paths through invokeOrNull a native error or missing handler looks like a null
 * answer, which becomes a default or an empty optional, whereas an answer of the wrong kind
 * usually throws TypeError. Calls in the other direction reach onNativeCall, which the constructor
 * registers and the destructor removes.
 */
#include "interface/native/dictation_channel.h"

#include "interface/native/decode_errors.h"
#include "platform/channel/dictation_arguments.h"

namespace quendrile::native {

using channel::Value;

namespace {

// Marked noreturn so the readers below can go straight on to asBool() or asText() after the check.
// The message reads like "setHotkey should answer a boolean, found ..." followed by the kind
// received.
[[noreturn]] void wrongAnswer(const std::string& method, std::string_view expected,
                              const Value& answer) {
  throw TypeError(method + " should answer " + std::string(expected) + ", found " +
                  std::string(channel::kindName(answer.kind())));
}

// Null means no answer and stays distinct from false; nothing is coerced, so the text "true" or
// the number 1 throws.
std::optional<bool> optionalBool(const std::string& method, const Value& answer) {
  if (answer.isNull()) return std::nullopt;
  if (!answer.isBool()) wrongAnswer(method, "a boolean", answer);
  return answer.asBool();
}

// An empty text is a real answer here and is returned as such, not as nullopt.
std::optional<std::string> optionalText(const std::string& method, const Value& answer) {
  if (answer.isNull()) return std::nullopt;
  if (!answer.isText()) wrongAnswer(method, "a text", answer);
  return answer.asText();
}

// The pointer refers to the caller's own answer, so it is valid only as long as that value. The
// callers in this file use it just as a test for null.
const Value* optionalMap(const std::string& method, const Value& answer) {
  if (answer.isNull()) return nullptr;
  if (!answer.isMap()) wrongAnswer(method, "a map", answer);
  return &answer;
}

// The calls below await the default-answering path and read the answer as one type. (The
// method name travels as a text object: literals inside a co_await trip GCC 12.)
QCoro::Task<bool> askBool(channel::MethodChannel channel, std::string method, Value arguments,
                          bool fallback) {
  // The method name is copied into the call, not moved, because the check on the next line still
  // needs it for its message.
  const Value answer = co_await invokeOrNull(channel, method, std::move(arguments));
  co_return optionalBool(method, answer).value_or(fallback);
}

// For callers that must tell "no answer" from an explicit false, which askBool would merge into
// its fallback.
QCoro::Task<std::optional<bool>> askOptionalBool(channel::MethodChannel channel, std::string method,
                                                 Value arguments) {
  const Value answer = co_await invokeOrNull(channel, method, std::move(arguments));
  co_return optionalBool(method, answer);
}

QCoro::Task<std::optional<std::string>> askText(channel::MethodChannel channel, std::string method,
                                                Value arguments) {
  const Value answer = co_await invokeOrNull(channel, method, std::move(arguments));
  co_return optionalText(method, answer);
}

QCoro::Task<std::int64_t> askInt(channel::MethodChannel channel, std::string method,
                                 Value arguments) {
  const Value answer = co_await invokeOrNull(channel, method, std::move(arguments));
  // No answer counts as 0, so a caller cannot tell it from a native side that answered 0.
  if (answer.isNull()) co_return 0;
  if (!answer.isInt()) wrongAnswer(method, "an integer", answer);
  co_return answer.asInt();
}

// Completes once the reply has arrived, but drops its content, so a native error goes unnoticed
// here. Use tellOrThrow where the caller has to see it.
QCoro::Task<> tell(channel::MethodChannel channel, std::string method, Value arguments) {
  co_await invokeOrNull(channel, method, std::move(arguments));
}

// A native error reaches the caller as PlatformError; a missing handler or any answer is
// swallowed.
QCoro::Task<> tellOrThrow(channel::MethodChannel channel, std::string method, Value arguments) {
  // Awaits ChannelCall directly because invokeOrNull would already have turned the error into an
  // empty value.
  const channel::Reply reply = co_await ChannelCall(channel, method, std::move(arguments));
  if (reply.isError()) throw PlatformError(reply.errorReply());
}

// True only for a map answer whose `member` is the boolean true.
QCoro::Task<bool> askFlag(channel::MethodChannel channel, std::string method, std::string member) {
  const Value answer = co_await invokeOrNull(channel, method);
  const Value* flag = answer.find(member);
  // A missing member, or one of another type such as the text "true", counts as false without an
  // error.
  co_return flag && flag->isBool() && flag->asBool();
}

// Keeps order and duplicates; an empty vector is sent as an empty list, not as null.
Value textList(const std::vector<std::string>& texts) {
  Value::List list;
  for (const std::string& text : texts) list.emplace_back(text);
  return Value(std::move(list));
}

Value textMap(const std::map<std::string, std::string>& texts) {
  Value::Map map;
  for (const auto& [key, text] : texts) map.emplace(key, text);
  return Value(std::move(map));
}

}  // namespace

DictationChannel::DictationChannel(const channel::MessengerEnd& messenger, std::string relayBaseUrl,
                                   QObject* parent)
    : QObject(parent), channel_(messenger, channelName), relayBaseUrl_(std::move(relayBaseUrl)) {
  // The handler captures this, so it must be taken off the channel before the object goes away.
  channel_.setMethodCallHandler([this](const channel::MethodCall& call, channel::Result result) {
    onNativeCall(call, std::move(result));
  });
}

// Replaces the handler with an empty one, so the channel no longer holds a function that refers to
// this object.
DictationChannel::~DictationChannel() { channel_.setMethodCallHandler({}); }

// --- Set-up and pushes ---

QCoro::Task<bool> DictationChannel::activate(std::string localAsrEngine,
                                             ActivationOptions options) {
  // The engine is always sent, unlike the optional settings below.
  Value::Map arguments{{"localAsrEngine", Value(localAsrEngine)}};
  // Pointers avoid copying the optionals; options outlives the loop that reads them.
  const std::pair<const char*, const std::optional<std::string>*> named[] = {
      {"language", &options.language},
      {"hotkey", &options.hotkey},
      {"processing", &options.processing},
      {"trigger", &options.trigger},
      {"cancelKey", &options.cancelKey}};
  for (const auto& [key, value] : named) {
    // An unset option is left out of the map instead of being sent as null. With only language
    // set, the map holds localAsrEngine and language. An option set to an empty text is still
    // sent.
    if (*value) arguments.emplace(key, **value);
  }
  // The helper takes its parameters by value, so the coroutine owns them and nothing refers to the
  // locals here after the return.
  return askBool(channel_, "activate", Value(std::move(arguments)), false);
}

QCoro::Task<bool> DictationChannel::setMenu(std::map<std::string, std::string> copy,
                                            std::string language,
                                            std::vector<std::string> languages,
                                            std::string processing) {
  // The whole menu state goes out in one call, so a change to any part means passing all four
  // again.
  return askBool(channel_, "setMenu",
                 Value::map({{"copy", textMap(copy)},
                             {"languages", textList(languages)},
                             {"language", language},
                             {"processing", processing}}),
                 false);
}

QCoro::Task<bool> DictationChannel::setHotkey(std::string hotkey) {
  // False covers both a refusal and no answer at all; the setters below that use the same fallback
  // behave alike.
  return askBool(channel_, "setHotkey", Value::map({{"hotkey", hotkey}}), false);
}

QCoro::Task<bool> DictationChannel::setQuicknoteHotkey(std::string hotkey) {
  return askBool(channel_, "setQuicknoteHotkey", Value::map({{"hotkey", hotkey}}), false);
}

QCoro::Task<bool> DictationChannel::setTrigger(std::string trigger) {
  return askBool(channel_, "setTrigger", Value::map({{"trigger", trigger}}), false);
}

QCoro::Task<bool> DictationChannel::setCancelKey(std::string cancelKey) {
  return askBool(channel_, "setCancelKey", Value::map({{"cancelKey", cancelKey}}), false);
}

QCoro::Task<bool> DictationChannel::setLanguage(std::string language) {
  return askBool(channel_, "setLanguage", Value::map({{"language", language}}), false);
}

QCoro::Task<std::optional<std::string>> DictationChannel::setProcessing(std::string mode,
                                                                        std::string appContext,
                                                                        std::string tone) {
  // Returns the native text as it comes, or nullopt when there was no answer.
  return askText(channel_, "setProcessing",
                 Value::map({{"mode", mode}, {"appContext", appContext}, {"tone", tone}}));
}

QCoro::Task<bool> DictationChannel::setInsertion(std::string mode) {
  // The fallback is true here, unlike the other setters: a platform that does not answer counts as
  // having accepted the mode.
  return askBool(channel_, "setInsertion", Value::map({{"mode", mode}}), true);
}

namespace {
// A null answer becomes "system", while any text, even an empty one, passes through unchanged. The
// task is taken by value so that this coroutine owns it while waiting.
QCoro::Task<std::string> deviceOrSystem(QCoro::Task<std::optional<std::string>> call) {
  co_return (co_await std::move(call)).value_or("system");
}
}  // namespace

QCoro::Task<std::string> DictationChannel::setInputDevice(std::string device,
                                                          std::vector<std::string> fallbacks) {
  // The result is the device named by the native side, which need not be the one requested.
  return deviceOrSystem(
      askText(channel_, "setInputDevice",
              Value::map({{"device", device}, {"fallbacks", textList(fallbacks)}})));
}

QCoro::Task<bool> DictationChannel::setSoundFeedback(bool enabled) {
  // The method name and the argument layout both come from the shared Switch definition, so
  // neither is spelled out again here.
  const channel::dictation::Switch& method = channel::dictation::kSetSoundFeedback;
  return askBool(channel_, std::string(method.method), method.arguments(enabled), false);
}

QCoro::Task<> DictationChannel::setVoiceBar(bool on) {
  const channel::dictation::Switch& method = channel::dictation::kSetVoiceBar;
  // Sent through tell(), so the caller learns nothing about a failure; setHistoryCapture() works
  // the same way.
  return tell(channel_, std::string(method.method), method.arguments(on));
}

QCoro::Task<> DictationChannel::setHistoryCapture(bool enabled) {
  const channel::dictation::Switch& method = channel::dictation::kSetHistoryCapture;
  return tell(channel_, std::string(method.method), method.arguments(enabled));
}

QCoro::Task<std::int64_t> DictationChannel::setVocabulary(std::vector<std::string> terms) {
  // The list replaces nothing on this side; the integer returned is whatever the native side
  // answered, or 0 without an answer.
  return askInt(channel_, "setVocabulary", Value::map({{"terms", textList(terms)}}));
}

QCoro::Task<std::int64_t> DictationChannel::setReplacements(std::vector<ReplacementPair> pairs) {
  Value::List list;
  for (const ReplacementPair& pair : pairs) {
    // Pairs are sent in the given order, duplicates included, which leaves any choice between them
    // to the receiver.
    list.push_back(Value::map({{"from", pair.from}, {"to", pair.to}}));
  }
  return askInt(channel_, "setReplacements", Value::map({{"pairs", Value(std::move(list))}}));
}

QCoro::Task<std::int64_t> DictationChannel::setSnippets(std::vector<SnippetRule> snippets) {
  Value::List rules;
  for (const SnippetRule& snippet : snippets) {
    // Only id, trigger and body of a rule are sent, as three texts per entry.
    rules.push_back(
        Value::map({{"id", snippet.id}, {"trigger", snippet.trigger}, {"body", snippet.body}}));
  }
  return askInt(channel_, "setSnippets", Value::map({{"rules", Value(std::move(rules))}}));
}

// Token comes first and url second; both are strings, so swapped arguments would compile.
QCoro::Task<bool> DictationChannel::setStt(std::string token, std::string url) {
  return askBool(channel_, "setStt", Value::map({{"url", url}, {"token", token}}), false);
}

QCoro::Task<bool> DictationChannel::setPolish(std::string token) {
  // The url is the relay base given to the constructor and the preset is fixed, so the token is
  // the only part a caller can vary.
  return askBool(channel_, "setPolish",
                 Value::map({{"url", relayBaseUrl_}, {"token", token}, {"preset", "prompt"}}),
                 false);
}

QCoro::Task<> DictationChannel::setKeyboardCopy(std::map<std::string, std::string> copy) {
  using Method = channel::dictation::SetKeyboardCopy;
  return tell(channel_, std::string(Method::method), Method::arguments(copy));
}

QCoro::Task<std::optional<bool>> DictationChannel::setLaunchAtLogin(bool enabled) {
  const channel::dictation::Switch& method = channel::dictation::kSetLaunchAtLogin;
  // Keeps nullopt apart from false, so a caller can tell a missing answer from a native "no".
  return askOptionalBool(channel_, std::string(method.method), method.arguments(enabled));
}

QCoro::Task<std::optional<bool>> DictationChannel::launchAtLogin() {
  // Reads the state with the same three outcomes as the setter: true, false or no answer.
  return askOptionalBool(channel_, "launchAtLogin", Value());
}

// --- Engines ---

QCoro::Task<bool> DictationChannel::setAsrEngine(LocalAsrEngine engine) {
  // The enum travels under the text that names::of gives it.
  return askBool(channel_, "setAsrEngine", Value::map({{"engine", names::of(engine)}}), false);
}

QCoro::Task<std::optional<LocalAsrStatus>> DictationChannel::asrStatus() {
  const Value answer = co_await invokeOrNull(channel_, std::string("asrStatus"));
  // More lenient than status(): any answer that is not a map gives nullopt, where status() throws
  // TypeError for a wrong kind.
  if (!answer.isMap()) co_return std::nullopt;
  co_return LocalAsrStatus::fromJson(answer);
}

QCoro::Task<bool> DictationChannel::installQwenModel() {
  // The task carries just the boolean answer. Progress arrives separately as qwenModelProgress
  // events, which onNativeCall republishes through modelProgress.
  return askBool(channel_, "installQwenModel", Value(), false);
}

QCoro::Task<> DictationChannel::cancelQwenModelInstall() {
  // No result is passed on, so completion of the task says only that a reply came, not that an
  // install was stopped.
  return tell(channel_, "cancelQwenModelInstall", Value());
}

QCoro::Task<bool> DictationChannel::removeQwenModel() {
  return askBool(channel_, "removeQwenModel", Value(), false);
}

// --- Status and queries ---

QCoro::Task<std::optional<NativeStatus>> DictationChannel::status() {
  // Held in a variable because both the call and the error message use it.
  const std::string method = "status";
  const Value answer = co_await invokeOrNull(channel_, method);
  // Null gives nullopt and another kind throws, so fromJson always receives a map.
  if (!optionalMap(method, answer)) co_return std::nullopt;
  co_return NativeStatus::fromJson(answer);
}

QCoro::Task<std::optional<LastDictationApp>> DictationChannel::lastDictationApp() {
  const std::string method = "lastDictationApp";
  const Value answer = co_await invokeOrNull(channel_, method);
  if (!optionalMap(method, answer)) co_return std::nullopt;
  const Value* bundleId = answer.find("bundleId");
  const Value* label = answer.find("label");
  // Both members must be non-empty texts, otherwise the whole answer counts as absent: {bundleId:
  // "a", label: ""} gives nullopt. A bad member is no error, although an answer that is not a map
  // is.
  if (!bundleId || !bundleId->isText() || bundleId->asText().empty() || !label ||
      !label->isText() || label->asText().empty()) {
    co_return std::nullopt;
  }
  co_return LastDictationApp{bundleId->asText(), label->asText()};
}

QCoro::Task<std::vector<std::string>> DictationChannel::inputDevices() {
  const std::string method = "inputDevices";
  const Value answer = co_await invokeOrNull(channel_, method);
  std::vector<std::string> devices;
  // No answer reads as an empty device list, not as a failure.
  if (answer.isNull()) co_return devices;
  if (!answer.isList()) wrongAnswer(method, "a list", answer);
  for (const Value& item : answer.asList()) {
    // Items that are not texts are skipped and the rest keep their order: ["Mic", 3, "Line"] gives
    // Mic and Line.
    if (item.isText()) devices.push_back(item.asText());
  }
  co_return devices;
}

QCoro::Task<std::optional<Value::Map>> DictationChannel::secureFieldDiagnostics() {
  const std::string method = "secureFieldDiagnostics";
  const Value answer = co_await invokeOrNull(channel_, method);
  if (!optionalMap(method, answer)) co_return std::nullopt;
  // Copies the map out, since answer is local to this coroutine. The members are passed on without
  // being checked.
  co_return answer.asMap();
}

QCoro::Task<std::optional<std::string>> DictationChannel::dataDirectory() {
  auto folder = co_await askText(channel_, std::string("dataDirectory"), Value());
  // An empty path is folded into nullopt, so callers receive either a non-empty folder or none.
  if (folder && folder->empty()) folder.reset();
  co_return folder;
}

// --- Actions ---

QCoro::Task<bool> DictationChannel::retryHotkey() {
  // Calls without arguments pass an empty Value, and false again stands for both "no" and no
  // answer.
  return askBool(channel_, "retryHotkey", Value(), false);
}

QCoro::Task<bool> DictationChannel::undoPolish() {
  return askBool(channel_, "undoPolish", Value(), false);
}

QCoro::Task<bool> DictationChannel::retryLast() {
  return askBool(channel_, "retryLast", Value(), false);
}

// Sends no arguments and ignores the outcome.
QCoro::Task<> DictationChannel::acknowledge() { return tell(channel_, "acknowledge", Value()); }

QCoro::Task<bool> DictationChannel::requestMicrophone() {
  // False does not prove that access was denied, because a missing handler gives the same result.
  return askBool(channel_, "requestMicrophone", Value(), false);
}

QCoro::Task<bool> DictationChannel::requestInputMonitoring() {
  return askBool(channel_, "requestInputMonitoring", Value(), false);
}

QCoro::Task<bool> DictationChannel::openSettings(std::string pane) {
  // The pane name is passed on as given; an unknown one is for the native side to judge.
  return askBool(channel_, "openSettings", Value::map({{"pane", pane}}), false);
}

QCoro::Task<bool> DictationChannel::relaunch() {
  return askBool(channel_, "relaunch", Value(), false);
}

QCoro::Task<bool> DictationChannel::openURL(std::string url) {
  return askBool(channel_, "openURL", Value::map({{"url", url}}), false);
}

QCoro::Task<bool> DictationChannel::openMail(std::string url) {
  return askBool(channel_, "openMail", Value::map({{"url", url}}), false);
}

QCoro::Task<std::optional<std::string>> DictationChannel::openBackup() {
  // Unlike dataDirectory(), an empty text is kept, so an empty backup differs from no answer.
  return askText(channel_, "openBackup", Value());
}

QCoro::Task<std::optional<bool>> DictationChannel::saveBackup(std::string name, std::string text) {
  // Leaves three outcomes for the caller to tell apart: true, false and nullopt for no answer.
  return askOptionalBool(channel_, "saveBackup", Value::map({{"text", text}, {"name", name}}));
}

// --- Meeting recordings through the default-answering path ---

QCoro::Task<bool> DictationChannel::recordingSupported() {
  // A platform with no handler for this method reads as not supporting recording.
  return askBool(channel_, "recordingSupported", Value(), false);
}

QCoro::Task<bool> DictationChannel::localRecordingTranscriptionReady() {
  // Looks at the "ready" member of the status map; the diarization query below reads "available"
  // instead.
  return askFlag(channel_, "recordingTranscriptionStatus", "ready");
}

QCoro::Task<bool> DictationChannel::recordingDiarizationReady() {
  return askFlag(channel_, "recordingDiarizationStatus", "available");
}

QCoro::Task<> DictationChannel::revealRecording(std::string path) {
  // A native error is thrown to the caller as PlatformError, while a missing handler still passes
  // silently.
  return tellOrThrow(channel_, "revealRecording", Value::map({{"path", path}}));
}

QCoro::Task<bool> DictationChannel::playRecording(std::string path, std::string id,
                                                  std::string token) {
  // The token is only forwarded with the path and id; this class keeps no playback state of its
  // own.
  return askBool(channel_, "playRecording",
                 Value::map({{"path", path}, {"id", id}, {"token", token}}), false);
}

QCoro::Task<> DictationChannel::stopRecordingPlayback() {
  return tell(channel_, "stopRecordingPlayback", Value());
}

}  // namespace quendrile::native
