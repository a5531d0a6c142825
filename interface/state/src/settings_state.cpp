// The settings part: its writes and what they push to the native shell.
#include "interface/state/settings_state.h"

#include <QDateTime>
#include <QDebug>

#include "interface/native/core_exception.h"
#include "interface/native/decode_errors.h"
#include "interface/state/readiness_state.h"
#include "interface/state/settings_texts.h"
#include "interface/state/vocabulary_state.h"

namespace quendrile::ui::state {

namespace {

std::string flagText(bool value) { return value ? "true" : "false"; }

// Any value other than "off" keeps history, an empty or unknown one included.
bool keepsHistory(const native::AppSettings& settings) { return settings.history != "off"; }

// The live-status keys that the menu carries under "live_".
constexpr const char* kMenuLiveKeys[] = {
    "ready",
    "listening",
    "working",
    "busy",
    "inserted",
    "copied",
    "app_changed",
    "insert_failed",
    "finished_unknown",
    "secure_field",
    "mic_denied",
    "cannot_type",
    "failed",
    "unfinished",
    "command_nothing_to_undo",
    "no_speech",
    "cancel_confirm",
    "cancel_key_taken",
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
    "capsule_busy",
};

}  // namespace

SettingsState::SettingsState(StateContext& context, const StateParts& parts, QObject* parent)
    : StatePart(context, parts, parent) {
  using native::DictationChannel;
  keep(connect(&context_.channel, &DictationChannel::cancelKeyTaken, this,
               [this](const std::string& key, bool taken) {
                 // A release clears the note just when it names the remembered key. If A is
                 // reported taken, then B, a later release of A leaves B marked as taken.
                 if (taken) {
                   cancelKeyTaken_ = key;
                 } else if (cancelKeyTaken_ == key) {
                   cancelKeyTaken_.reset();
                 }
                 announce();
               }));
  keep(connect(
      &context_.channel, &DictationChannel::settingsPicks, this,
      [this](const std::string& key, const std::string& value) { onSettingPick(key, value); }));
}

// Handles a pick made on the native side. Any key other than "language" is stored as the
// processing mode, and the write runs detached through updateSetting like a change made in the
// interface.
void SettingsState::onSettingPick(const std::string& key, const std::string& value) {
  const std::string settingKey(
      names::of(key == "language" ? SettingKey::language : SettingKey::processing_mode));
  detach(updateSetting(settingKey, value), "setting pick");
}

// The first-run shortcut is settled before the push, because it can reload settings_ and the
// native side should be activated with the final shortcut.
QCoro::Task<> SettingsState::load() {
  settings_ = co_await alive(context_.api.loadSettings());
  co_await resolveFirstRunHotkey();
  co_await pushSettingsToNative();
}

// Falls back to "en" until the settings are loaded.
std::string SettingsState::requestLanguage() const {
  return settings_ ? settings_->language : std::string("en");
}

void SettingsState::dismissFailure() {
  error_.reset();
  announce();
}

// Sends the relay credential again, but just when polish or cloud dictation is chosen. Before the
// settings are loaded the mode counts as "exact_clean", so nothing is sent.
QCoro::Task<> SettingsState::pushRelayCredential() {
  const std::string mode = settings_ ? settings_->processing : std::string("exact_clean");
  if (mode == "polish" || (settings_ && settings_->cloudDictation)) {
    co_await pushPolish();
    co_await pushStt();
  }
}

std::string SettingsState::relayCredential() const {
  return context_.companions.relayCredential ? context_.companions.relayCredential()
                                             : std::string();
}

std::vector<std::string> SettingsState::recentInputDevices() const {
  return settings_ ? recentDevices(settings_->inputDeviceRecent) : std::vector<std::string>();
}

// Values passed into an awaited call are built in named locals first: GCC 12 can destroy a
// temporary of an awaited full-expression twice.

QCoro::Task<> SettingsState::updateSetting(std::string key, std::string value) {
  // Stores the value, reloads, pushes the change and then refreshes readiness, in that order,
  // because the capabilities depend on the shortcut and polish state the push leaves behind. A
  // CoreException from any of these steps ends in error_; other exceptions reach the caller.
  try {
    // The call consumes its argument, while key is still needed below to find out what to push.
    std::string storedKey = key;
    co_await alive(context_.api.setSetting(std::move(storedKey), std::move(value)));
    // Read back rather than patched, so settings_ holds what the store made of the value.
    settings_ = co_await alive(context_.api.loadSettings());
    // A key the store took is one of the core's; each reaches the native shell its own way.
    std::optional<SettingKey> changedKey = names::find<SettingKey>(key);
    // The check matters: an empty optional passed on would mean a full push instead of none.
    if (changedKey) co_await pushSettingsToNative(changedKey);
    error_.reset();
    // Rebuilds the plan and pushes the menu again, so texts that depend on the setting follow it.
    // A CoreException from the plan call is recorded inside refreshReadiness and does not reach
    // the catch below.
    co_await parts_.readiness->refreshCapabilities();
  } catch (const native::CoreException& failure) {
    error_ = failure.message();
    announce();
    co_return;
  }
  announce();
  parts_.vocabulary->announce();
}

// One setting holds the tone overrides of the categories together, so the present pairs are
// collected and the whole list is written back with this one changed.
QCoro::Task<> SettingsState::setTone(std::string category, std::string tone) {
  std::vector<OverridePair> pairs;
  if (settings_) pairs = overriddenTones(settings_->tone);
  std::string settingKey(names::of(SettingKey::tone));
  co_await updateOverride(std::move(settingKey), std::move(pairs), std::move(category),
                          std::move(tone));
}

// Works like setTone, with the app's bundle id as the key and its category as the value.
QCoro::Task<> SettingsState::setAppCategory(std::string bundleId, std::string category) {
  std::vector<OverridePair> pairs;
  if (settings_) pairs = overriddenAppContext(settings_->appContext);
  std::string settingKey(names::of(SettingKey::app_context));
  co_await updateOverride(std::move(settingKey), std::move(pairs), std::move(bundleId),
                          std::move(category));
}

// Merges one pair into the list and stores the result as a single text. Going through
// updateSetting gives it the same reload, push and error handling as a plain setting.
QCoro::Task<> SettingsState::updateOverride(std::string settingKey, std::vector<OverridePair> pairs,
                                            std::string key, std::string value) {
  std::string stored = overrideText(withOverride(std::move(pairs), key, value));
  co_await updateSetting(std::move(settingKey), std::move(stored));
}

// Writes the recent list before the device itself. The reload in updateSetting then picks up both,
// and pushInputDevice sends the new fallbacks along with the new device.
QCoro::Task<> SettingsState::pickInputDevice(std::string device) {
  // "system" is a choice but no particular device, so it does not enter the recent list.
  if (device != "system" && settings_) {
    std::string key(names::of(SettingKey::input_device_recent));
    std::string recent = recentDevicesAfterPick(recentInputDevices(), device);
    co_await alive(context_.api.setSetting(std::move(key), std::move(recent)));
  }
  std::string key(names::of(SettingKey::input_device));
  co_await updateSetting(std::move(key), std::move(device));
}

// With a key, pushes what that key affects; without one, pushes the whole state, as after loading
// or importing. Does nothing until the settings are loaded.
QCoro::Task<> SettingsState::pushSettingsToNative(std::optional<SettingKey> changed) {
  if (!settings_) co_return;
  if (changed) {
    co_await pushChangedKey(*changed);
    co_return;
  }
  // A copy, because settings_ can be replaced while the calls below are awaited, and the values
  // sent should come from one state.
  const native::AppSettings settings = *settings_;
  native::ActivationOptions options;
  options.language = settings.language;
  options.hotkey = settings.hotkey;
  options.processing = settings.processing;
  options.trigger = settings.trigger;
  options.cancelKey = settings.cancelKey;
  std::string engine = settings.localAsrEngine;
  co_await alive(context_.channel.activate(std::move(engine), std::move(options)));
  co_await pushPolish();
  // Must precede pushStt, which reads cloudDictation_ and not the settings.
  adoptStt(settings);
  co_await pushStt();
  // Also sends the input device, the quick note shortcut and the menu, which is why they have no
  // call of their own here.
  co_await pushProcessing();
  std::string insertion = settings.insertion;
  co_await alive(context_.channel.setInsertion(std::move(insertion)));
  co_await parts_.vocabulary->pushVocabulary();
  co_await alive(context_.channel.setSoundFeedback(settings.soundFeedback));
  co_await alive(context_.channel.setVoiceBar(settings.voiceBar));
  const bool capture = keepsHistory(settings);
  co_await alive(context_.channel.setHistoryCapture(capture));
  co_await reconcileLaunchAtLogin(settings.launchAtLogin);
  // The engine controller follows the stored choice once a screen has asked for it.
  if (engine_ && !disposed()) {
    // Read from settings_ again, since the launch-at-login step above may have reloaded it; the
    // copy serves if there is none.
    engine_->setEngine(native::storedLocalAsrEngine(settings_ ? settings_->localAsrEngine
                                                              : settings.localAsrEngine));
    co_await alive(engine_->refresh());
  }
}

// Requires loaded settings: the optional is dereferenced unchecked, and pushSettingsToNative tests
// it before calling.
QCoro::Task<> SettingsState::pushChangedKey(SettingKey key) {
  const native::AppSettings settings = *settings_;
  switch (key) {
    case SettingKey::language: {
      std::string language = settings.language;
      co_await alive(context_.channel.setLanguage(std::move(language)));
      // Sent with the plan at hand, so its texts can still be in the old language; the readiness
      // refresh that follows in updateSetting builds the new plan and sends the menu again.
      co_await pushMenu();
      std::string dictionaryLanguage = settings.language;
      // The terms of the new language are loaded before the vocabulary is pushed.
      co_await parts_.vocabulary->loadTerms(std::move(dictionaryLanguage));
      co_await parts_.vocabulary->pushVocabulary();
      break;
    }
    case SettingKey::hotkey: {
      std::string hotkey = settings.hotkey;
      const bool registered = co_await alive(context_.channel.setHotkey(std::move(hotkey)));
      // A successful registration clears the earlier problem; a refusal is always reported as
      // "unsupported_combo".
      parts_.readiness->setHotkeyProblem(
          registered ? std::nullopt : std::optional<std::string>("unsupported_combo"));
      break;
    }
    case SettingKey::processing_mode:
    case SettingKey::app_context:
    case SettingKey::tone:
      co_await pushProcessing();
      // Fetches the credential anew and renews polishReady_ before updateSetting refreshes the
      // capabilities that depend on it.
      co_await pushPolish();
      co_await pushStt();
      break;
    case SettingKey::trigger_mode: {
      std::string trigger = settings.trigger;
      co_await alive(context_.channel.setTrigger(std::move(trigger)));
      break;
    }
    case SettingKey::cancel_key: {
      std::string cancelKey = settings.cancelKey;
      co_await alive(context_.channel.setCancelKey(std::move(cancelKey)));
      break;
    }
    case SettingKey::insertion_mode: {
      std::string insertion = settings.insertion;
      co_await alive(context_.channel.setInsertion(std::move(insertion)));
      break;
    }
    case SettingKey::sound_feedback:
      co_await alive(context_.channel.setSoundFeedback(settings.soundFeedback));
      break;
    case SettingKey::voice_bar:
      co_await alive(context_.channel.setVoiceBar(settings.voiceBar));
      break;
    case SettingKey::cloud_dictation:
      // Updates the effective choice first; pushStt alone would send the previous one.
      adoptStt(settings);
      co_await pushStt();
      break;
    case SettingKey::input_device:
      co_await pushInputDevice();
      break;
    case SettingKey::quicknote_hotkey: {
      // Reaches the native shell at once rather than with the next processing push.
      std::string hotkey = settings.quicknoteHotkey;
      co_await alive(context_.channel.setQuicknoteHotkey(std::move(hotkey)));
      break;
    }
    case SettingKey::history_retention: {
      const bool capture = keepsHistory(settings);
      co_await alive(context_.channel.setHistoryCapture(capture));
      break;
    }
    case SettingKey::launch_at_login: {
      const bool requested = settings.launchAtLogin;
      const std::optional<bool> answer =
          co_await alive(context_.channel.setLaunchAtLogin(requested));
      // The system may settle on another state than requested, and the setting then follows it:
      // asked for true and answered false, false is stored. No answer leaves the setting alone.
      if (answer && *answer != requested) co_await storeLaunchAtLogin(*answer);
      break;
    }
    // Read by the interface itself or by the core, never pushed on their own.
    case SettingKey::launch_at_login_synced:
    case SettingKey::input_device_recent:
    case SettingKey::local_asr_engine:
    case SettingKey::appearance:
    case SettingKey::sticky_board_hotkey:
    case SettingKey::sticky_fade_days:
    case SettingKey::first_run_pending:
      break;
  }
}

// Sends the chosen device together with the recent ones as fallbacks.
QCoro::Task<> SettingsState::pushInputDevice() {
  if (!settings_) co_return;
  std::string device = settings_->inputDevice;
  std::vector<std::string> fallbacks = recentInputDevices();
  co_await alive(context_.channel.setInputDevice(std::move(device), std::move(fallbacks)));
}

// Writes to the store directly and not through updateSetting, which would push the value back to
// the native side that just reported it.
QCoro::Task<> SettingsState::storeLaunchAtLogin(bool enabled) {
  std::string key(names::of(SettingKey::launch_at_login));
  std::string value = flagText(enabled);
  co_await alive(context_.api.setSetting(std::move(key), std::move(value)));
  settings_ = co_await alive(context_.api.loadSettings());
}

// Sends the mode with the overrides in their stored text form, then the input device, the quick
// note shortcut and the menu, which also carries the processing mode.
QCoro::Task<> SettingsState::pushProcessing() {
  if (!settings_) co_return;
  const native::AppSettings settings = *settings_;
  std::string mode = settings.processing;
  std::string appContext = overrideText(overriddenAppContext(settings.appContext));
  std::string tone = overrideText(overriddenTones(settings.tone));
  co_await alive(
      context_.channel.setProcessing(std::move(mode), std::move(appContext), std::move(tone)));
  co_await pushInputDevice();
  std::string quicknote = settings.quicknoteHotkey;
  co_await alive(context_.channel.setQuicknoteHotkey(std::move(quicknote)));
  co_await pushMenu();
}

// Hands the relay credential to the native side and keeps its answer in polishReady_, from which
// the readiness part takes the cloud polish fact.
QCoro::Task<> SettingsState::pushPolish() {
  // Without a relay address the native side gets no credential and polishes nothing.
  std::string credential = relayBuiltIn() ? relayCredential() : std::string();
  // The answer goes through a local: GCC 12 reads the state again when it resumes a
  // `member = co_await` whose awaited call threw, even after the state is gone.
  const bool ready = co_await alive(context_.channel.setPolish(std::move(credential)));
  polishReady_ = ready;
}

// The stored choice counts just when a relay is built in, so cloudDictation_ can be false while
// the setting is true.
void SettingsState::adoptStt(const native::AppSettings& settings) {
  cloudDictation_ = settings.cloudDictation && relayBuiltIn();
}

// Acts on cloudDictation_ as the last adoptStt left it, so callers that change the setting must
// call adoptStt first.
QCoro::Task<> SettingsState::pushStt() {
  // An empty address and credential turn cloud dictation off on the native side.
  std::string credential;
  std::string address;
  if (cloudDictation_) {
    credential = relayCredential();
    address = context_.companions.relayBaseUrl;
  }
  // Through a local for the same reason as in pushPolish.
  const bool ready =
      co_await alive(context_.channel.setStt(std::move(credential), std::move(address)));
  cloudSttReady_ = ready;
}

// Needs both settings and plan. While the plan is not loaded, the push made by a full settings
// push sends nothing, and refreshReadiness makes up for it once it has built one.
QCoro::Task<> SettingsState::pushMenu() {
  const std::optional<native::OnboardingPlan>& shown = parts_.readiness->plan();
  if (!settings_ || !shown) co_return;
  const native::OnboardingPlan& plan = *shown;
  std::vector<std::string> languages;
  for (const auto& option : plan.settings.languageOptions) {
    // Code and label travel in one string, so code "de" with label "Deutsch" becomes "de|Deutsch".
    languages.push_back(option.code + "|" + option.label);
  }
  // A plan without language options still leaves one entry in the menu, the automatic choice.
  if (languages.empty()) {
    languages.push_back("auto|" + plan.settings.text("language_auto"));
  }
  std::map<std::string, std::string> copy = plan.menu.toMap();
  for (const char* key : kMenuLiveKeys) {
    // The prefix keeps the live texts apart from menu texts of the same name: "ready" is sent as
    // "live_ready".
    copy[std::string("live_") + key] = plan.live.text(key);
  }
  // The menu bar's titles and the word the status item says while a meeting is recorded.
  for (const char* key : {"menu_file", "menu_edit", "menu_help_title"}) {
    copy[key] = plan.settings.text(key);
  }
  // Looked up with find because the entry may be missing; the menu's own texts then stay as they
  // are.
  if (const auto recording = plan.recording.find("recording"); recording != plan.recording.end())
    copy["recording"] = recording->second;
  // Polish needs the relay: a build without one offers it nowhere.
  copy["polish_offered"] = relayBuiltIn() ? "true" : "false";
  std::string language = settings_->language;
  std::string processing = settings_->processing;
  co_await alive(context_.channel.setMenu(std::move(copy), std::move(language),
                                          std::move(languages), std::move(processing)));
}

QCoro::Task<> SettingsState::pushKeyboardCopy() {
  const std::optional<native::OnboardingPlan>& plan = parts_.readiness->plan();
  // No plan or no keyboard texts means no call, so an empty map is not sent.
  if (!plan || plan->keyboard.empty()) co_return;
  std::map<std::string, std::string> copy = plan->keyboard;
  try {
    co_await alive(context_.channel.setKeyboardCopy(std::move(copy)));
  } catch (const std::exception&) {
    // The keyboard texts are a convenience of the native side; their failure changes nothing.
  }
}

// Lets the core choose the shortcut on a first run from what the native side knows about the fn
// key and the input sources. Runs before the first push in load, so a shortcut applied here is the
// one activated.
QCoro::Task<> SettingsState::resolveFirstRunHotkey() {
  if (!settings_ || !settings_->firstRunPending) co_return;
  const std::optional<native::NativeStatus> status = co_await alive(context_.channel.status());
  // Without a source count nothing is decided or stored here, so a later load can try again.
  if (!status || !status->inputSourceCount) co_return;
  // Stays optional, so the core can tell an unknown answer from a plain no; a missing fn key
  // claim, in contrast, counts as false below.
  const std::optional<bool> fnReachesApps = status->keyboardSeesFn;
  const bool globeSwitches = status->fnKeyClaim && *status->fnKeyClaim == "input_source";
  const std::int64_t inputSources = *status->inputSourceCount;
  const std::optional<std::string> applied = co_await alive(
      context_.api.resolveFirstRunHotkey(fnReachesApps, globeSwitches, inputSources));
  // The core has changed the store itself, so the settings are read again; without an applied
  // shortcut they are still current.
  if (applied) settings_ = co_await alive(context_.api.loadSettings());
}

// The first time, the stored setting is imposed on the system. Once launch_at_login_synced is
// stored, the system's state wins and is copied into the setting, so a change made outside the app
// is kept: stored true and found false, false is stored.
QCoro::Task<> SettingsState::reconcileLaunchAtLogin(bool requested) {
  const bool firstTime = !settings_ || !settings_->launchAtLoginSynced;
  if (firstTime) {
    const std::optional<bool> answer = co_await alive(context_.channel.setLaunchAtLogin(requested));
    // Leaves the synced flag unset, so the next full push tries again.
    if (!answer) co_return;
    std::string syncedKey = "launch_at_login_synced";
    std::string syncedValue = flagText(true);
    co_await alive(context_.api.setSetting(std::move(syncedKey), std::move(syncedValue)));
    // Both branches reload the settings, so settings_ holds the synced flag afterwards. An answer
    // that differs from the request replaces the stored value.
    if (*answer != requested) {
      co_await storeLaunchAtLogin(*answer);
    } else {
      settings_ = co_await alive(context_.api.loadSettings());
    }
    co_return;
  }
  const std::optional<bool> current = co_await alive(context_.channel.launchAtLogin());
  if (current && *current != requested) co_await storeLaunchAtLogin(*current);
}

// Returns nothing both when no backup was opened and when the import failed; backupError_ is set
// just in the second case.
QCoro::Task<std::optional<native::BackupImport>> SettingsState::importBackupFromFile() {
  const std::optional<std::string> chosen = co_await alive(context_.channel.openBackup());
  if (!chosen) co_return std::nullopt;
  // Cleared after the choice, so an abandoned file dialog leaves an earlier error on display.
  backupError_.reset();
  std::optional<native::BackupImport> imported;
  std::optional<std::string> failure;
  try {
    std::string backup = *chosen;
    imported = co_await alive(context_.api.importBackup(std::move(backup)));
    settings_ = co_await alive(context_.api.loadSettings());
    // An import can change any setting, so the push goes out without a key and covers the whole
    // state.
    co_await pushSettingsToNative();
  } catch (const native::CoreException& error) {
    failure = error.message();
  } catch (const std::exception& error) {
    failure = std::string(error.what());
  }
  // Both kinds of exception meet here, so the error is stored and announced in one place.
  if (failure) {
    backupError_ = failure;
    announce();
    co_return std::nullopt;
  }
  announce();
  parts_.vocabulary->announce();
  co_return imported;
}

void SettingsState::clearBackupError() {
  // Nothing to clear means nothing to announce.
  if (!backupError_) return;
  backupError_.reset();
  announce();
}

// Gives false when the export itself failed, and otherwise passes on the answer of saveBackup,
// which may be empty. The text is exported in full before the native side is asked to save it.
QCoro::Task<std::optional<bool>> SettingsState::exportBackupToFile() {
  std::string backup;
  try {
    backup = co_await alive(context_.api.exportBackup());
  } catch (const native::CoreException& error) {
    // A refused export (a document too large to import again) says why.
    backupError_ = error.message();
    announce();
    co_return false;
  } catch (const std::exception&) {
    // Other exceptions give false without setting a message.
    co_return false;
  }
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      context_.clock.wallNow().time_since_epoch());
  // The date in the file name is the local calendar day, taken from the context's clock and not
  // directly from the system.
  const QDate today = QDateTime::fromMSecsSinceEpoch(sinceEpoch.count()).date();
  std::string name = backupFileName(today);
  const std::optional<bool> saved =
      co_await alive(context_.channel.saveBackup(std::move(name), std::move(backup)));
  co_return saved;
}

// Stores the engine choice and reads it back to confirm it. Does not pass through updateSetting,
// so nothing is pushed and a failure reaches the caller as an exception.
QCoro::Task<> SettingsState::persistLocalEngine(native::LocalAsrEngine engine) {
  const std::string_view engineName = names::of(engine);
  const std::string name = std::string(engineName.data(), engineName.size());
  std::string key(names::of(SettingKey::local_asr_engine));
  std::string value = name;
  co_await alive(context_.api.setSetting(std::move(key), std::move(value)));
  native::AppSettings stored = co_await alive(context_.api.loadSettings());
  // The store kept another value than the one written; settings_ is left untouched and nothing is
  // announced.
  if (stored.localAsrEngine != name) {
    throw native::StateError("local_engine_not_saved");
  }
  // The state may have been disposed of while the calls were awaited; its fields are then no
  // longer updated.
  if (disposed()) co_return;
  settings_ = std::move(stored);
  announce();
}

}  // namespace quendrile::ui::state
