// The dictation channel's methods around dictation: the data folder, the readiness status,
// engines and the Qwen model, permissions, links, relaunch, launch at login and backups.
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QUrl>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Quendrile/app/channel_methods.h"
#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/app/qwen_install.h"
#include "Quendrile/dictation/engines/model_catalog.h"
#include "core/ffi/boundary.h"
#include "core/ffi/quendrile.h"
#include "core/names/names.h"
#include "core/storage/private_folders.h"
#include "core/unicode/utf8.h"
#include "platform/channel/dictation_arguments.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

using channel::Reply;
using channel::Result;
using channel::Value;
using Args = ChannelArguments;
using Bridge = DictationBridge;

namespace {

// An absent text becomes an empty Value, which the interface can tell apart from a present but
// empty string.
Value optionalText(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }
Value optionalBool(const std::optional<bool>& flag) { return flag ? Value(*flag) : Value(); }

// A home set on the shell wins over the HOME variable. With neither, the result is an empty path.
std::filesystem::path homeFolder(const Bridge& bridge) {
  if (!bridge.ports().shell->home.empty()) return bridge.ports().shell->home;
  const char* home = std::getenv("HOME");
  return home ? std::filesystem::path(home) : std::filesystem::path();
}

void dataDirectory(Bridge& bridge, const Args&, Result result) {
  // Recording jobs check their files beneath the data folder with every link resolved, so the
  // answer resolves the home folder's own links: the paths the interface builds then match.
  std::error_code error;
  auto home = homeFolder(bridge);
  // weakly_canonical also accepts a path whose last parts do not exist yet. If it fails, the
  // unresolved home is kept. With /home/a linked to /data/a, the answer becomes
  // /data/a/.quendrile.
  if (auto resolved = std::filesystem::weakly_canonical(home, error); !error) home = resolved;
  error.clear();
  const auto folder = home / ".quendrile";
  // Transcripts, history and models live here: readable by the user only.
  const std::string failure = storage::create_private_folders(folder);
  // An empty text means the creation reported no failure. The path is still looked at on disk, and
  // anything but a directory is answered with the reason "not a folder".
  if (!failure.empty() || !std::filesystem::is_directory(folder, error)) {
    const std::string reason = !failure.empty() ? failure : "not a folder";
    bridge.log("cannot create the data folder " + folder.string() + ": " + reason);
    return result(Reply::error("data_directory_unavailable",
                               "cannot create " + folder.string() + ": " + reason));
  }
  result(Value(folder.string()));
}

// Answers with one snapshot drawn from the shell, the engine record, the settings and the model
// catalog. It needs no session: "ready" is just whether the bridge holds one.
void status(Bridge& bridge, const Args&, Result result) {
  const auto& shell = *bridge.ports().shell;
  auto& permissions = *shell.permissions;
  // A version function set on the shell replaces the core library's own. A null version from
  // either is sent as "unknown" below.
  const char* version = shell.coreVersion ? shell.coreVersion() : quendrile_version();
  const bool ready = bridge.session != nullptr;
  std::error_code error;
  // The error_code overload does not throw for a file that is missing or cannot be examined; both
  // count as the model not being present.
  const bool modelPresent =
      std::filesystem::is_regular_file(bridge.ports().modelPath(bridge.settings().language), error);
  const auto fnClaim = shell.systemShortcuts->fnKeyClaim();
  // Whether the keyboard can send Fn matters only where Fn reaches applications; elsewhere
  // (X11) the answer is false without a keyboard query.
  Value keyboardSeesFn(false);
  if (shell.systemShortcuts->fnReachesApplications()) {
    // Three answers are possible here: true, false, or an empty value when there is no keyboard
    // source or its cache holds no answer yet.
    const std::optional<bool> apple =
        shell.keyboards ? shell.keyboards->hasAppleKeyboardCached() : std::nullopt;
    keyboardSeesFn = apple ? Value(*apple) : Value();
  }
  // The microphone permission travels as a number while the other two permission states travel as
  // names. "ready" and "modelLoads" carry the same flag, and optional facts that are absent are
  // sent as empty values.
  result(Value::map({
      {"accessibility", std::string(names::of(permissions.inputControl()))},
      {"inputMonitoring", std::string(names::of(permissions.keyObservation()))},
      {"passwordFieldCheck", permissions.passwordFieldCheck()},
      {"microphone", static_cast<int>(permissions.microphone())},
      {"ready", ready},
      {"problem", optionalText(bridge.engine().startupProblem)},
      {"coreVersion", version ? std::string(version) : std::string("unknown")},
      {"modelsDirectory", dictation::ModelCatalog::directory().string()},
      {"language", bridge.settings().language},
      {"model", dictation::ModelCatalog::large.file},
      {"modelPresent", modelPresent},
      {"modelSizeMB", dictation::ModelCatalog::large.approximateMB},
      {"modelURL", dictation::ModelCatalog::downloadURL()},
      {"modelLoads", ready},
      {"modelBundled", dictation::ModelCatalog::bundledPath().has_value()},
      {"hotkeyRegistered", bridge.ports().shortcuts->dictationRegistered()},
      {"fnKeyClaim", fnClaim ? Value(std::string(names::of(*fnClaim))) : Value()},
      {"keyboardSeesFn", keyboardSeesFn},
      {"inputSourceCount", shell.systemShortcuts->inputSourceCount()},
      {"trigger", bridge.trigger()},
      {"launchAtLoginRefusal", optionalText(shell.launchAtLogin->refusal())},
  }));
}

void asrStatus(Bridge& bridge, const Args&, Result result) { result(bridge.asrStatus()); }

// Arguments the interface left out stay unset in the request; no default is filled in here.
void activate(Bridge& bridge, const Args& args, Result result) {
  ActivationRequest request;
  request.modelPath = args.text("modelPath");
  request.language = args.text("language");
  request.hotkey = args.text("hotkey");
  request.processing = args.text("processing");
  request.trigger = args.text("trigger");
  request.cancelKey = args.text("cancelKey");
  request.localAsrEngine = args.text("localAsrEngine");
  request.registerHotkeys = true;
  // The reply moves into the callback, so the interface gets its answer when the bridge reports
  // the outcome, not when this method returns.
  bridge.activate(request, [result = std::move(result)](bool value) { result(Value(value)); });
}

// Refuses with false and a problem word, or hands over to the same activation that the "activate"
// method uses. The reason is not in the reply: it is left in qwenProblem on the engine record.
void setAsrEngine(Bridge& bridge, const Args& args, Result result) {
  const auto engine = args.text("engine").value_or("");
  // A missing argument was turned into an empty string above, so it ends here with the unknown
  // names.
  if (engine != "whisper" && engine != "qwen") {
    bridge.engine().qwenProblem = "unsupported";
    return result(Value(false));
  }
  if (bridge.ports().qwenModels->isInstalling()) {
    // The flag is raised only when the request would really change the engine. During an install,
    // asking for "qwen" while whisper is set raises it; asking for "whisper" again just reports
    // "busy".
    if (engine != names::of(bridge.settings().localAsrEngine))
      bridge.engine().engineSwitchBlocked = true;
    bridge.engine().qwenProblem = "busy";
    return result(Value(false));
  }
  // Only the engine is filled in; the language, hotkey and other fields stay unset.
  ActivationRequest request;
  request.localAsrEngine = engine;
  request.registerHotkeys = true;
  bridge.activate(request, [result = std::move(result)](bool value) { result(Value(value)); });
}

void installQwenModel(Bridge& bridge, const Args&, Result result) {
  // Qwen counts as busy only when it is both selected and backed by a live session. Qwen selected
  // without a session does not stop an install, so a missing model can still be fetched.
  const bool busy = bridge.isDictating() ||
                    (bridge.settings().localAsrEngine == LocalAsrEngine::qwen && bridge.session);
  if (!busy && bridge.ports().engines->qwenCanRun())
    return startQwenInstall(bridge, std::move(result));
  // Where the on-device Qwen engine cannot run, no install ever starts.
  bridge.engine().qwenProblem = busy ? "busy" : "unsupported";
  // When both reasons hold, "busy" is the one recorded, because it is tested first.
  result(Value(false));
}

// The empty answer says only that the cancel was requested; it carries no outcome of the install.
void cancelQwenModelInstall(Bridge& bridge, const Args&, Result result) {
  bridge.ports().qwenModels->cancelInstall();
  result(Value());
}

void removeQwenModel(Bridge& bridge, const Args&, Result result) {
  // The tests run left to right, so remove() is reached only when another engine is selected and
  // no dictation runs. Unlike the install, this refuses a selected Qwen even without a session. A
  // failed remove() is also reported as "busy".
  if (bridge.settings().localAsrEngine == LocalAsrEngine::qwen || bridge.isDictating() ||
      !bridge.ports().qwenModels->remove()) {
    bridge.engine().qwenProblem = "busy";
    return result(Value(false));
  }
  // A successful removal also wipes a problem left by an earlier attempt, so the interface does
  // not go on showing it.
  bridge.engine().qwenProblem.reset();
  result(Value(true));
}

void requestMicrophone(Bridge& bridge, const Args&, Result result) {
  // The permission callback and the task it queues both need the one reply, so they share it. The
  // queue brings the answer to the main thread, whichever thread the callback runs on.
  auto shared = std::make_shared<Result>(std::move(result));
  bridge.ports().shell->permissions->requestMicrophone([shared](bool granted) {
    dispatch::mainQueue().async([shared, granted] { (*shared)(Value(granted)); });
  });
}

void requestInputMonitoring(Bridge& bridge, const Args&, Result result) {
  result(Value(bridge.ports().shell->permissions->requestKeyObservation()));
}

void promptAccessibility(Bridge& bridge, const Args&, Result result) {
  result(Value(bridge.ports().shell->permissions->inputControlTrusted(true)));
}

// The table serves only to tell a known pane from a wrong name: a known one is answered with
// false, an unknown one with an error.
void openSettings(Bridge&, const Args& args, Result result) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> panes{{
      {"accessibility", "com.apple.preference.security?Privacy_Accessibility"},
      {"microphone", "com.apple.preference.security?Privacy_Microphone"},
      {"input_monitoring", "com.apple.preference.security?Privacy_ListenEvent"},
      {"keyboard", "com.apple.Keyboard-Settings.extension"},
  }};
  const auto pane = args.text("pane");
  bool known = false;
  // Both spellings are accepted, so "microphone" and its full identifier are equally known. A
  // missing argument equals neither and ends as "bad_pane".
  for (const auto& [shortName, rawValue] : panes) {
    if (pane == rawValue || pane == shortName) known = true;
  }
  if (!known) return result(Reply::error("bad_pane", "unknown settings pane"));
  // The desktop has no settings panes for these permissions to open.
  result(Value(false));
}

// The scheme of an address as written: the text before the first ":" when it is a
// well-formed scheme; nothing otherwise.
std::optional<std::string_view> schemeOf(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto scheme = address.substr(0, colon);
  // Plain ASCII ranges are used because a scheme allows no other letters, and the result then does
  // not depend on the locale.
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // A scheme must start with a letter, so "1a:b" is refused although digits are allowed further
  // on.
  if (!alpha(scheme.front())) return std::nullopt;
  for (char c : scheme) {
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  return scheme;
}

bool openAddress(Bridge& bridge, const std::optional<std::string>& address,
                 std::string_view wanted) {
  if (!address || schemeOf(*address) != wanted) return false;
  // Strict mode makes Qt reject a malformed address instead of repairing it. That matters because
  // the text as written, not Qt's parsed form, is what gets opened.
  const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
  if (!url.isValid()) return false;
  // "https:page" parses but names no host, so there is nothing to connect to.
  if (wanted == "https" && url.host().isEmpty()) return false;
  // A mail address may name no recipient: the mail application then asks for one
  // ("mailto:?subject=..." has an empty path).
  return bridge.ports().shell->urls->open(*address);
}

void openURL(Bridge& bridge, const Args& args, Result result) {
  result(Value(openAddress(bridge, args.text("url"), "https")));
}

void openMail(Bridge& bridge, const Args& args, Result result) {
  result(Value(openAddress(bridge, args.text("url"), "mailto")));
}

// The new instance is started first, so a failure leaves the user with the running one instead of
// with none.
void relaunch(Bridge& bridge, const Args&, Result result) {
  std::string failure;
  if (!bridge.ports().shell->relauncher->startNewInstance(failure)) {
    bridge.log("relaunch failed, this instance keeps running: " + failure);
    return result(Value(false));
  }
  result(Value(true));
  // Ending is queued rather than called here, so the reply above is handed over first. The task
  // holds its own copy of the terminate function and does not need the bridge.
  dispatch::mainQueue().async([terminate = bridge.ports().shell->terminate] { terminate(); });
}

// A missing argument counts as false and so asks for launch at login to be turned off. The reply
// is empty when the login item gives no definite state.
void setLaunchAtLogin(Bridge& bridge, const Args& args, Result result) {
  result(optionalBool(bridge.ports().shell->launchAtLogin->set(
      args.boolean(channel::dictation::kSetLaunchAtLogin.key).value_or(false))));
}

void launchAtLogin(Bridge& bridge, const Args&, Result result) {
  auto& login = *bridge.ports().shell->launchAtLogin;
  // Healing comes before the question, so the answer describes the entry as it stands afterwards.
  login.healIfStale();
  result(optionalBool(login.isEnabled()));
}

// QSaveFile writes to a temporary file beside the target and replaces the target only on commit. A
// failure at an earlier step leaves an existing backup as it was.
bool writeAtomically(const std::filesystem::path& file, const std::string& text) {
  QSaveFile out(QString::fromStdString(file.string()));
  if (!out.open(QIODevice::WriteOnly)) return false;
  // The backup holds the user's dictionary and settings: for the owner's eyes only.
  if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    out.cancelWriting();
    return false;
  }
  // A short write counts as a failure, so a truncated backup never takes the place of a whole one.
  if (out.write(text.data(), static_cast<qint64>(text.size())) !=
      static_cast<qint64>(text.size())) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

// The interface gets one of three answers: true when written, false when the text was refused or
// the writing failed, and an empty value when the user closed the panel without choosing.
void saveBackup(Bridge& bridge, const Args& args, Result result) {
  auto text = args.text("text").value_or("");
  // Nothing larger than a backup import takes is written.
  if (text.empty() || text.size() > ffi::kBackupByteLimit) return result(Value(false));
  const auto name = args.text("name").value_or("Quendrile-backup.json");
  const auto& shell = *bridge.ports().shell;
  if (shell.bringToFront) shell.bringToFront();
  // The panel may answer after the bridge is gone, so the logger holds it weakly and then drops
  // the line.
  auto log = [weak = bridge.weak_from_this()](const std::string& line) {
    if (auto alive = weak.lock()) alive->log(line);
  };
  // The text and the reply move into the callback because this method may return while the panel
  // is still open.
  shell.panels->chooseSaveLocation(name, [result = std::move(result), text = std::move(text),
                                          log](std::optional<std::filesystem::path> file) {
    if (!file) return result(Value());
    const bool written = writeAtomically(*file, text);
    if (!written) log("cannot write the backup to " + file->string());
    result(Value(written));
  });
}

std::optional<std::string> readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // A file larger than a backup import takes is not read at all.
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > ffi::kBackupByteLimit) return std::nullopt;
  // One byte more than the measured size is asked for. If a file of exactly the limit grows after
  // being measured, the read returns limit + 1 bytes and the check below refuses it.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reaching the end before the buffer is full is the normal case and sets eof and fail, so only
  // bad() is taken as a read error.
  if (in.bad() || static_cast<std::size_t>(in.gcount()) > ffi::kBackupByteLimit) {
    return std::nullopt;
  }
  // Cuts off the spare byte, and more if the file shrank after being measured.
  text.resize(static_cast<std::size_t>(in.gcount()));
  // The interface takes text, so bytes that are not UTF-8 are refused whole rather than passed on
  // damaged.
  if (!unicode::is_valid_utf8(text)) return std::nullopt;
  return text;
}

void openBackup(Bridge& bridge, const Args&, Result result) {
  const auto& shell = *bridge.ports().shell;
  if (shell.bringToFront) shell.bringToFront();
  shell.panels->chooseFileToOpen(
      [result = std::move(result)](std::optional<std::filesystem::path> file) {
        // A closed panel and a file that readText refuses give the same empty answer; the
        // interface cannot tell them apart.
        const auto text = file ? readText(*file) : std::nullopt;
        result(optionalText(text));
      });
}

// Ties each channel method name to its handler. A handler added above stays unreachable until it
// has an entry here.
constexpr std::array methods{
    ChannelMethod{"dataDirectory", dataDirectory},
    ChannelMethod{"status", status},
    ChannelMethod{"asrStatus", asrStatus},
    ChannelMethod{"activate", activate},
    ChannelMethod{"setAsrEngine", setAsrEngine},
    ChannelMethod{"installQwenModel", installQwenModel},
    ChannelMethod{"cancelQwenModelInstall", cancelQwenModelInstall},
    ChannelMethod{"removeQwenModel", removeQwenModel},
    ChannelMethod{"requestMicrophone", requestMicrophone},
    ChannelMethod{"requestInputMonitoring", requestInputMonitoring},
    ChannelMethod{"promptAccessibility", promptAccessibility},
    ChannelMethod{"openSettings", openSettings},
    ChannelMethod{"openURL", openURL},
    ChannelMethod{"openMail", openMail},
    ChannelMethod{"relaunch", relaunch},
    ChannelMethod{channel::dictation::kSetLaunchAtLogin.method, setLaunchAtLogin},
    ChannelMethod{"launchAtLogin", launchAtLogin},
    ChannelMethod{"saveBackup", saveBackup},
    ChannelMethod{"openBackup", openBackup},
};

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const ChannelMethod> systemMethods() { return methods; }

}  // namespace quendrile::app
