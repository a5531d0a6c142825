// Settings writes of the application state and what they push to the native shell.
#include <QDateTime>
#include <QDebug>

#include "interface/native/core_exception.h"
#include "interface/native/decode_errors.h"
#include "interface/state/app_state.h"
#include "interface/state/settings_texts.h"

namespace quendrile::core {

namespace {

std::string flagText(bool value) { return value ? "true" : "false"; }

bool keepsHistory(const native::AppSettings& settings) { return settings.history != "off"; }

// The live-status keys that the menu carries under "live_".
constexpr const char* kMenuLiveKeys[] = {
    "ready",
    "listening",
    "working",
    "inserted",
    "copied",
    "app_changed",
    "insert_failed",
    "finished_unknown",
    "secure_field",
    "mic_denied",
    "cannot_type",
    "failed",
    "command_nothing_to_undo",
    "no_speech",
    "cancel_confirm",
    "cancelled",
    "cleanup_undone",
    "word_added",
    "capsule_uncertain",
    "capsule_secure_field",
    "capsule_mic_blocked",
    "capsule_typing_permission",
    "capsule_failed",
    "capsule_app_changed",
    "capsule_no_speech",
    "capsule_undone",
    "capsule_nothing_to_undo",
    "capsule_cancel_again",
};

}  // namespace

// Empty when no provider is set, and pushPolish and pushStt then hand the empty text on to the
// native side.
std::string AppState::relayCredential() const {
  return companions_.relayCredential ? companions_.relayCredential() : std::string();
}

std::vector<std::string> AppState::recentInputDevices() const {
  return settings_ ? recentDevices(settings_->inputDeviceRecent) : std::vector<std::string>();
}

// Values passed into an awaited call are built in named locals first: GCC 12 can destroy a
// temporary of an awaited full-expression twice.

QCoro::Task<> AppState::updateSetting(std::string key, std::string value) {
  // The order is store, reload, push, observe: the pushes read settings_, and the observation
  // reads what they changed, such as polishReady_. When a later step fails, the new value may
  // already be stored.
  try {
    std::string storedKey = key;
    co_await api_.setSetting(std::move(storedKey), std::move(value));
    settings_ = co_await api_.loadSettings();
    std::optional<std::string> changedKey = std::move(key);
    co_await pushSettingsToNative(std::move(changedKey));
    // Cleared before the readiness refresh, which records a failure of its own in error_ that must
    // survive.
    error_.reset();
    native::Capabilities next = co_await observeCapabilities();
    co_await refreshReadiness(std::move(next));
  } catch (const native::CoreException& failure) {
    error_ = failure.message();
    notify();
    co_return;
  }
  notify();
}

// Starts from the tones already overridden, so setting one category keeps the others. Before the
// settings are loaded the list starts empty.
QCoro::Task<> AppState::setTone(std::string category, std::string tone) {
  std::vector<OverridePair> pairs;
  if (settings_) pairs = overriddenTones(settings_->tone);
  std::string settingKey = "tone";
  co_await updateOverride(std::move(settingKey), std::move(pairs), std::move(category),
                          std::move(tone));
}

QCoro::Task<> AppState::setAppCategory(std::string bundleId, std::string category) {
  std::vector<OverridePair> pairs;
  if (settings_) pairs = overriddenAppContext(settings_->appContext);
  std::string settingKey = "app_context";
  co_await updateOverride(std::move(settingKey), std::move(pairs), std::move(bundleId),
                          std::move(category));
}

// The whole list of overrides is stored as one text under a single key, so each change rewrites
// all of them.
QCoro::Task<> AppState::updateOverride(std::string settingKey, std::vector<OverridePair> pairs,
                                       std::string key, std::string value) {
  std::string stored = overrideText(withOverride(std::move(pairs), key, value));
  co_await updateSetting(std::move(settingKey), std::move(stored));
}

QCoro::Task<> AppState::pickInputDevice(std::string device) {
  // The recent list is written first because updateSetting reloads the settings and then pushes
  // the device together with that list. In the other order the push would carry the old fallbacks.
  // "system" is not entered as a recent device.
  if (device != "system" && settings_) {
    std::string key = "input_device_recent";
    std::string recent = recentDevicesAfterPick(recentInputDevices(), device);
    co_await api_.setSetting(std::move(key), std::move(recent));
  }
  std::string key = "input_device";
  co_await updateSetting(std::move(key), std::move(device));
}

// With a key only what depends on that key is pushed; without one the engine is activated and
// everything follows. Nothing happens before the settings are loaded.
QCoro::Task<> AppState::pushSettingsToNative(std::optional<std::string> changed) {
  if (!settings_) co_return;
  if (changed) {
    std::string key = std::move(*changed);
    co_await pushChangedKey(std::move(key));
    co_return;
  }
  // A copy, because settings_ can be replaced while one of the awaits below is suspended, and all
  // pushes should come from the same settings.
  const native::AppSettings settings = *settings_;
  native::ActivationOptions options;
  options.language = settings.language;
  options.hotkey = settings.hotkey;
  options.processing = settings.processing;
  options.trigger = settings.trigger;
  options.cancelKey = settings.cancelKey;
  std::string engine = settings.localAsrEngine;
  co_await channel_.activate(std::move(engine), std::move(options));
  co_await pushPolish();
  // Must precede pushStt, which reads cloudDictation_ and not the settings.
  adoptStt(settings);
  co_await pushStt();
  co_await pushProcessing();
  std::string insertion = settings.insertion;
  co_await channel_.setInsertion(std::move(insertion));
  co_await pushVocabulary();
  co_await channel_.setSoundFeedback(settings.soundFeedback);
  co_await channel_.setVoiceBar(settings.voiceBar);
  const bool capture = keepsHistory(settings);
  co_await channel_.setHistoryCapture(capture);
  co_await reconcileLaunchAtLogin(settings.launchAtLogin);
}

// The settings must be loaded, which pushSettingsToNative checks before calling. A key without a
// branch here is stored but causes no push.
QCoro::Task<> AppState::pushChangedKey(std::string key) {
  const native::AppSettings settings = *settings_;
  if (key == "language") {
    std::string language = settings.language;
    co_await channel_.setLanguage(std::move(language));
    // The menu shows the current language and is sent again. The terms are reloaded before the
    // vocabulary push so that it does not send those of the previous language.
    co_await pushMenu();
    std::string dictionaryLanguage = settings.language;
    terms_ = co_await termsFor(std::move(dictionaryLanguage));
    co_await pushVocabulary();
  } else if (key == "hotkey") {
    std::string hotkey = settings.hotkey;
    // A refused shortcut stays stored; hotkeyProblem_ records the refusal until a later
    // registration succeeds.
    const bool registered = co_await channel_.setHotkey(std::move(hotkey));
    if (registered) {
      hotkeyProblem_.reset();
    } else {
      hotkeyProblem_ = std::string("unsupported_combo");
    }
  } else if (key == "processing_mode" || key == "app_context" || key == "tone") {
    // All three keys share this branch because pushProcessing sends the mode and both override
    // texts together.
    co_await pushProcessing();
    co_await pushPolish();
    co_await pushStt();
  } else if (key == "trigger_mode") {
    std::string trigger = settings.trigger;
    co_await channel_.setTrigger(std::move(trigger));
  } else if (key == "cancel_key") {
    std::string cancelKey = settings.cancelKey;
    co_await channel_.setCancelKey(std::move(cancelKey));
  } else if (key == "insertion_mode") {
    std::string insertion = settings.insertion;
    co_await channel_.setInsertion(std::move(insertion));
  } else if (key == "sound_feedback") {
    co_await channel_.setSoundFeedback(settings.soundFeedback);
  } else if (key == "voice_bar") {
    co_await channel_.setVoiceBar(settings.voiceBar);
  } else if (key == "cloud_dictation") {
    // pushStt reads this member, so it has to take the new value first.
    cloudDictation_ = settings.cloudDictation;
    co_await pushStt();
  } else if (key == "input_device") {
    co_await pushInputDevice();
  } else if (key == "quicknote_hotkey") {
    // Reaches the native shell at once rather than with the next processing push.
    std::string hotkey = settings.quicknoteHotkey;
    co_await channel_.setQuicknoteHotkey(std::move(hotkey));
  } else if (key == "history_retention") {
    const bool capture = keepsHistory(settings);
    co_await channel_.setHistoryCapture(capture);
  } else if (key == "launch_at_login") {
    const bool requested = settings.launchAtLogin;
    // The native side may end up in another state than requested. Asking for true and getting
    // false stores false, while no answer leaves the stored value alone.
    const std::optional<bool> answer = co_await channel_.setLaunchAtLogin(requested);
    if (answer && *answer != requested) co_await storeLaunchAtLogin(*answer);
  }
}

// The recent devices travel along as fallbacks for the chosen one.
QCoro::Task<> AppState::pushInputDevice() {
  if (!settings_) co_return;
  std::string device = settings_->inputDevice;
  std::vector<std::string> fallbacks = recentInputDevices();
  co_await channel_.setInputDevice(std::move(device), std::move(fallbacks));
}

// Writes straight to the store instead of through updateSetting, which would push the value back
// to the native side it came from.
QCoro::Task<> AppState::storeLaunchAtLogin(bool enabled) {
  std::string key = "launch_at_login";
  std::string value = flagText(enabled);
  co_await api_.setSetting(std::move(key), std::move(value));
  settings_ = co_await api_.loadSettings();
}

// Sends only the overridden categories and tones, not the full tables. The input device, the quick
// note shortcut and the menu go with it, so callers need not push those separately.
QCoro::Task<> AppState::pushProcessing() {
  if (!settings_) co_return;
  const native::AppSettings settings = *settings_;
  std::string mode = settings.processing;
  std::string appContext = overrideText(overriddenAppContext(settings.appContext));
  std::string tone = overrideText(overriddenTones(settings.tone));
  co_await channel_.setProcessing(std::move(mode), std::move(appContext), std::move(tone));
  co_await pushInputDevice();
  std::string quicknote = settings.quicknoteHotkey;
  co_await channel_.setQuicknoteHotkey(std::move(quicknote));
  co_await pushMenu();
}

// The answer is kept for observeCapabilities, which reports it as the cloud polish fact.
QCoro::Task<> AppState::pushPolish() {
  std::string credential = relayCredential();
  polishReady_ = co_await channel_.setPolish(std::move(credential));
}

void AppState::adoptStt(const native::AppSettings& settings) {
  cloudDictation_ = settings.cloudDictation;
}

// Decides by cloudDictation_, which adoptStt or the changed key must have updated before.
QCoro::Task<> AppState::pushStt() {
  // An empty address and credential turn cloud dictation off on the native side.
  std::string credential;
  std::string address;
  if (cloudDictation_) {
    credential = relayCredential();
    address = companions_.relayBaseUrl;
  }
  cloudSttReady_ = co_await channel_.setStt(std::move(credential), std::move(address));
}

// Needs both the settings and a plan, and returns quietly without them. Pushes made before the
// first plan are made up for by refreshReadiness, which calls this once the plan is set.
QCoro::Task<> AppState::pushMenu() {
  if (!settings_ || !plan_) co_return;
  const native::OnboardingPlan& plan = *plan_;
  std::vector<std::string> languages;
  for (const auto& option : plan.settings.languageOptions) {
    // Each language travels as code and label in one text, such as "en|English".
    languages.push_back(option.code + "|" + option.label);
  }
  // A plan without language options still yields one entry, the automatic choice.
  if (languages.empty()) {
    languages.push_back("auto|" + plan.settings.text("language_auto"));
  }
  // The prefix keeps the live texts apart from the menu's own in the same map: "ready" becomes
  // "live_ready".
  std::map<std::string, std::string> copy = plan.menu.toMap();
  for (const char* key : kMenuLiveKeys) {
    copy[std::string("live_") + key] = plan.live.text(key);
  }
  std::string language = settings_->language;
  std::string processing = settings_->processing;
  co_await channel_.setMenu(std::move(copy), std::move(language), std::move(languages),
                            std::move(processing));
}

QCoro::Task<> AppState::pushKeyboardCopy() {
  if (!plan_ || plan_->keyboard.empty()) co_return;
  std::map<std::string, std::string> copy = plan_->keyboard;
  try {
    co_await channel_.setKeyboardCopy(std::move(copy));
  } catch (const std::exception&) {
    // The keyboard texts are a convenience of the native side; their failure changes nothing.
  }
}

// Runs only while the first run is pending and the number of input sources is known; otherwise the
// shortcut stays as stored.
QCoro::Task<> AppState::resolveFirstRunHotkey() {
  if (!settings_ || !settings_->firstRunPending) co_return;
  const std::optional<native::NativeStatus> status = co_await channel_.status();
  if (!status || !status->inputSourceCount) co_return;
  const std::optional<bool> fnReachesApps = status->keyboardSeesFn;
  // A missing claim counts as not switching, whereas an unknown answer about the fn key is passed
  // on as unknown.
  const bool globeSwitches = status->fnKeyClaim && *status->fnKeyClaim == "input_source";
  const std::int64_t inputSources = *status->inputSourceCount;
  const std::optional<std::string> applied =
      co_await api_.resolveFirstRunHotkey(fnReachesApps, globeSwitches, inputSources);
  // An applied choice was written by the core, so the settings are read again. Nothing is pushed
  // from here.
  if (applied) settings_ = co_await api_.loadSettings();
}

// The first time, the stored wish is applied to the system. From then on the system's state wins:
// with true stored and false reported, false is stored.
QCoro::Task<> AppState::reconcileLaunchAtLogin(bool requested) {
  const bool firstTime = !settings_ || !settings_->launchAtLoginSynced;
  if (firstTime) {
    const std::optional<bool> answer = co_await channel_.setLaunchAtLogin(requested);
    // Without an answer the mark below is not written, so the next full push tries the first
    // alignment again.
    if (!answer) co_return;
    std::string syncedKey = "launch_at_login_synced";
    std::string syncedValue = flagText(true);
    co_await api_.setSetting(std::move(syncedKey), std::move(syncedValue));
    // Both branches end with a reload, which also brings in the mark just written.
    if (*answer != requested) {
      co_await storeLaunchAtLogin(*answer);
    } else {
      settings_ = co_await api_.loadSettings();
    }
    co_return;
  }
  const std::optional<bool> current = co_await channel_.launchAtLogin();
  if (current && *current != requested) co_await storeLaunchAtLogin(*current);
}

// An empty result stands for a closed file picker as well as for a failed import. Only the failure
// sets backupError_; closing the picker leaves an earlier message in place.
QCoro::Task<std::optional<native::BackupImport>> AppState::importBackupFromFile() {
  const std::optional<std::string> chosen = co_await channel_.openBackup();
  if (!chosen) co_return std::nullopt;
  backupError_.reset();
  std::optional<native::BackupImport> imported;
  std::optional<std::string> failure;
  try {
    std::string backup = *chosen;
    imported = co_await api_.importBackup(std::move(backup));
    settings_ = co_await api_.loadSettings();
    // No key is named because an import can change many settings at once, so the native side gets
    // them all.
    co_await pushSettingsToNative();
  } catch (const native::CoreException& error) {
    failure = error.message();
  } catch (const std::exception& error) {
    failure = std::string(error.what());
  }
  if (failure) {
    backupError_ = failure;
    notify();
    co_return std::nullopt;
  }
  notify();
  co_return imported;
}

void AppState::clearBackupError() {
  if (!backupError_) return;
  backupError_.reset();
  notify();
}

// False means the export failed before anything was offered for saving; any other outcome is the
// save call's own answer, passed on unchanged.
QCoro::Task<std::optional<bool>> AppState::exportBackupToFile() {
  std::string backup;
  try {
    backup = co_await api_.exportBackup();
  } catch (const native::CoreException& error) {
    // A refused export (a document too large to import again) says why.
    backupError_ = error.message();
    notify();
    co_return false;
  } catch (const std::exception&) {
    co_return false;
  }
  // The date in the file name comes from the state's clock, converted to local time, so it follows
  // the user's calendar day.
  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wallNow().time_since_epoch());
  const QDate today = QDateTime::fromMSecsSinceEpoch(sinceEpoch.count()).date();
  std::string name = backupFileName(today);
  const std::optional<bool> saved =
      co_await channel_.saveBackup(std::move(name), std::move(backup));
  co_return saved;
}

// Stores the engine, then reads the settings back and compares. A value that did not stick throws,
// so a normal return without disposal means the choice is stored and adopted.
QCoro::Task<> AppState::persistLocalEngine(native::LocalAsrEngine engine) {
  const std::string_view engineName = names::of(engine);
  const std::string name = std::string(engineName.data(), engineName.size());
  std::string key = "local_asr_engine";
  std::string value = name;
  co_await api_.setSetting(std::move(key), std::move(value));
  // Held in a local so that a mismatch or a disposed state leaves settings_ untouched.
  native::AppSettings stored = co_await api_.loadSettings();
  if (stored.localAsrEngine != name) {
    throw native::StateError("local_engine_not_saved");
  }
  if (disposed_) co_return;
  settings_ = std::move(stored);
  notify();
}

}  // namespace quendrile::core
