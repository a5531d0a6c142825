// Settings writes of the application state and what they push to the native shell.
#include <QDateTime>
#include <QDebug>

#include "interface/src/core/app_state.h"
#include "interface/src/core/settings_texts.h"
#include "interface/src/native/core_exception.h"

namespace quendrile::core {

namespace {

std::string text(const QString& value) { return value.toStdString(); }

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

std::vector<std::string> texts(const QStringList& values) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(values.size()));
  for (const QString& value : values) out.push_back(value.toStdString());
  return out;
}

// Any stored value other than "off" counts as keeping history, whatever its length.
bool keepsHistory(const native::AppSettings& settings) {
  return settings.history != QStringLiteral("off");
}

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

// Without a credential callback the result is an empty string, which pushPolish and pushStt hand
// to the shell like any other value.
QString AppState::relayCredential() const {
  return companions_.relayCredential ? companions_.relayCredential() : QString();
}

QStringList AppState::recentInputDevices() const {
  return settings_ ? recentDevices(settings_->inputDeviceRecent) : QStringList();
}

// The order matters: the push reads settings_, so the stored settings are reloaded between the
// write and the push. A CoreException at any step ends in error_ and a notification, but does not
// take back a write that already succeeded; other exceptions pass to the caller.
QCoro::Task<> AppState::updateSetting(QString key, QString value) {
  try {
    co_await api_.setSetting(key, value);
    settings_ = co_await api_.loadSettings();
    co_await pushSettingsToNative(key);
    // Cleared only after the push succeeded; if the capability or readiness calls below fail, the
    // handler sets it again.
    error_.reset();
    native::Capabilities next = co_await observeCapabilities();
    co_await refreshReadiness(std::move(next));
  } catch (const native::CoreException& failure) {
    error_ = QString::fromStdString(failure.message());
    notify();
    co_return;
  }
  notify();
}

// All tone overrides live under one key, so the new pair is merged into the full list before
// writing. With "a=x;b=y" stored, setting a to z writes "a=z;b=y"; a new category would go last.
QCoro::Task<> AppState::setTone(QString category, QString tone) {
  std::vector<OverridePair> pairs =
      settings_ ? overriddenTones(settings_->tone) : std::vector<OverridePair>{};
  co_await updateSetting(QStringLiteral("tone"),
                         overrideText(withOverride(std::move(pairs), category, tone)));
}

// Works like setTone, with the bundle id as key and the category as value.
QCoro::Task<> AppState::setAppCategory(QString bundleId, QString category) {
  std::vector<OverridePair> pairs =
      settings_ ? overriddenAppContext(settings_->appContext) : std::vector<OverridePair>{};
  co_await updateSetting(QStringLiteral("app_context"),
                         overrideText(withOverride(std::move(pairs), bundleId, category)));
}

QCoro::Task<> AppState::pickInputDevice(QString device) {
  if (device != QStringLiteral("system") && settings_) {
    // Written before the device itself, so that the reload in updateSetting picks up both and the
    // push for "input_device" sends the new recent list along. Picking C from "A,B,C,D" stores
    // "C,A,B,D"; picking E stores "E,A,B,C". The "system" choice is never added.
    co_await api_.setSetting(QStringLiteral("input_device_recent"),
                             recentDevicesAfterPick(recentInputDevices(), device));
  }
  co_await updateSetting(QStringLiteral("input_device"), device);
}

// With a key, just what depends on that key is sent; without one, the whole state is sent,
// starting with the activation. Nothing happens until settings are loaded.
QCoro::Task<> AppState::pushSettingsToNative(std::optional<QString> changed) {
  if (!settings_) co_return;
  if (changed) {
    co_await pushChangedKey(*changed);
    co_return;
  }
  // A copy, because settings_ can be replaced while this coroutine is suspended, and the pushes
  // below should all come from one set of values.
  const native::AppSettings settings = *settings_;
  native::ActivationOptions options;
  options.language = text(settings.language);
  options.hotkey = text(settings.hotkey);
  options.processing = text(settings.processing);
  options.trigger = text(settings.trigger);
  options.cancelKey = text(settings.cancelKey);
  co_await channel_.activate(text(settings.localAsrEngine), std::move(options));
  co_await pushPolish();
  // Must come before pushStt, which decides by cloudDictation_ and not by the settings.
  adoptStt(settings);
  co_await pushStt();
  co_await pushProcessing();
  co_await channel_.setInsertion(text(settings.insertion));
  co_await pushVocabulary();
  co_await channel_.setSoundFeedback(settings.soundFeedback);
  co_await channel_.setVoiceBar(settings.voiceBar);
  co_await channel_.setHistoryCapture(keepsHistory(settings));
  // This step may write to the store and reload settings_, leaving the local copy behind; no later
  // step here uses that copy.
  co_await reconcileLaunchAtLogin(settings.launchAtLogin);
}

// The caller must have checked that settings_ is loaded, since it is dereferenced at once. A key
// without a branch here is stored but sends nothing to the shell.
QCoro::Task<> AppState::pushChangedKey(QString key) {
  const native::AppSettings settings = *settings_;
  if (key == QStringLiteral("language")) {
    co_await channel_.setLanguage(text(settings.language));
    co_await pushMenu();
    // pushVocabulary reloads the snippets but takes terms_ as it finds them, so the terms of the
    // new language have to be loaded first.
    terms_ = co_await termsFor(settings.language);
    co_await pushVocabulary();
  } else if (key == QStringLiteral("hotkey")) {
    // A refused hotkey stays in the settings; the refusal is recorded in hotkeyProblem_ and
    // cleared by the next successful registration.
    const bool registered = co_await channel_.setHotkey(text(settings.hotkey));
    if (registered) {
      hotkeyProblem_.reset();
    } else {
      hotkeyProblem_ = QStringLiteral("unsupported_combo");
    }
  } else if (key == QStringLiteral("processing_mode") || key == QStringLiteral("app_context") ||
             key == QStringLiteral("tone")) {
    // These three keys travel together in one processing call, so a change to one resends them
    // all; pushProcessing also renews the input device, the quick note hotkey and the menu.
    co_await pushProcessing();
    co_await pushPolish();
    co_await pushStt();
  } else if (key == QStringLiteral("trigger_mode")) {
    co_await channel_.setTrigger(text(settings.trigger));
  } else if (key == QStringLiteral("cancel_key")) {
    co_await channel_.setCancelKey(text(settings.cancelKey));
  } else if (key == QStringLiteral("insertion_mode")) {
    co_await channel_.setInsertion(text(settings.insertion));
  } else if (key == QStringLiteral("sound_feedback")) {
    co_await channel_.setSoundFeedback(settings.soundFeedback);
  } else if (key == QStringLiteral("voice_bar")) {
    co_await channel_.setVoiceBar(settings.voiceBar);
  } else if (key == QStringLiteral("cloud_dictation")) {
    cloudDictation_ = settings.cloudDictation;
    co_await pushStt();
  } else if (key == QStringLiteral("input_device")) {
    co_await channel_.setInputDevice(text(settings.inputDevice), texts(recentInputDevices()));
  } else if (key == QStringLiteral("quicknote_hotkey")) {
    // Reaches the native shell at once rather than with the next processing push.
    co_await channel_.setQuicknoteHotkey(text(settings.quicknoteHotkey));
  } else if (key == QStringLiteral("history_retention")) {
    co_await channel_.setHistoryCapture(keepsHistory(settings));
  } else if (key == QStringLiteral("launch_at_login")) {
    const bool requested = settings.launchAtLogin;
    // No answer leaves the setting as requested. A differing answer wins: if true was requested
    // and the shell says false, "false" is stored. The write goes straight to the store, since
    // updateSetting would push the key again.
    const std::optional<bool> answer = co_await channel_.setLaunchAtLogin(requested);
    if (answer && *answer != requested) {
      co_await api_.setSetting(QStringLiteral("launch_at_login"), flagText(*answer));
      settings_ = co_await api_.loadSettings();
    }
  }
}

QCoro::Task<> AppState::pushProcessing() {
  if (!settings_) co_return;
  const native::AppSettings settings = *settings_;
  co_await channel_.setProcessing(text(settings.processing),
                                  text(overrideText(overriddenAppContext(settings.appContext))),
                                  text(overrideText(overriddenTones(settings.tone))));
  co_await channel_.setInputDevice(text(settings.inputDevice), texts(recentInputDevices()));
  co_await channel_.setQuicknoteHotkey(text(settings.quicknoteHotkey));
  co_await pushMenu();
}

QCoro::Task<> AppState::pushPolish() {
  // The shell's answer, not the presence of a credential, decides whether polish counts as ready.
  polishReady_ = co_await channel_.setPolish(text(relayCredential()));
}

void AppState::adoptStt(const native::AppSettings& settings) {
  cloudDictation_ = settings.cloudDictation;
}

QCoro::Task<> AppState::pushStt() {
  if (cloudDictation_) {
    cloudSttReady_ =
        co_await channel_.setStt(text(relayCredential()), text(companions_.relayBaseUrl));
  } else {
    // With cloud dictation off, empty values are still sent, so that the shell does not keep the
    // credential and address from an earlier push.
    cloudSttReady_ = co_await channel_.setStt(std::string(), std::string());
  }
}

// The menu needs both the selected values from the settings and the texts from the plan, so
// nothing is sent until both are loaded.
QCoro::Task<> AppState::pushMenu() {
  if (!settings_ || !plan_) co_return;
  const native::AppSettings settings = *settings_;
  const native::OnboardingPlan& plan = *plan_;
  std::vector<std::string> languages;
  for (const auto& option : plan.settings.languageOptions) {
    // Each language is sent as code, bar and label, such as "en|English".
    languages.push_back(option.code + "|" + option.label);
  }
  // A plan without language options still yields one entry, the automatic choice.
  if (languages.empty()) {
    languages.push_back("auto|" + plan.settings.text("language_auto"));
  }
  std::map<std::string, std::string> copy = plan.menu.toMap();
  // The prefix keeps the live texts apart from the menu's own keys in the shared map: "ready" is
  // sent as "live_ready".
  for (const char* key : kMenuLiveKeys) {
    copy[std::string("live_") + key] = plan.live.text(key);
  }
  co_await channel_.setMenu(std::move(copy), text(settings.language), std::move(languages),
                            text(settings.processing));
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

// Acts only while the first run is pending and the shell reports an input source count. A missing
// fn key claim compares unequal and is passed as false. Settings are reloaded only if the store
// returned a hotkey.
QCoro::Task<> AppState::resolveFirstRunHotkey() {
  if (!settings_ || !settings_->firstRunPending) co_return;
  const std::optional<native::NativeStatus> status = co_await channel_.status();
  if (!status || !status->inputSourceCount) co_return;
  const std::optional<QString> applied = co_await api_.resolveFirstRunHotkey(
      status->keyboardSeesFn, status->fnKeyClaim == std::optional<std::string>("input_source"),
      *status->inputSourceCount);
  if (applied) settings_ = co_await api_.loadSettings();
}

// The first successful sync sends the stored wish to the system; later calls go the other way and
// adopt the system's state into the settings.
QCoro::Task<> AppState::reconcileLaunchAtLogin(bool requested) {
  const bool firstTime = !settings_ || !settings_->launchAtLoginSynced;
  if (firstTime) {
    const std::optional<bool> answer = co_await channel_.setLaunchAtLogin(requested);
    // Without an answer the synced mark stays unset, so the next call tries the first sync again.
    if (!answer) co_return;
    co_await api_.setSetting(QStringLiteral("launch_at_login_synced"), QStringLiteral("true"));
    if (*answer != requested) {
      co_await api_.setSetting(QStringLiteral("launch_at_login"), flagText(*answer));
    }
    settings_ = co_await api_.loadSettings();
    co_return;
  }
  const std::optional<bool> current = co_await channel_.launchAtLogin();
  // An unknown state changes nothing, and an equal one saves a write and a reload.
  if (!current || *current == requested) co_return;
  co_await api_.setSetting(QStringLiteral("launch_at_login"), flagText(*current));
  settings_ = co_await api_.loadSettings();
}

// When no backup was chosen, nothing changes and an earlier backupError_ remains. Otherwise the
// result is either the import or, after any standard exception, nothing with the reason in
// backupError_.
QCoro::Task<std::optional<native::BackupImport>> AppState::importBackupFromFile() {
  const std::optional<std::string> chosen = co_await channel_.openBackup();
  if (!chosen) co_return std::nullopt;
  backupError_.reset();
  std::optional<native::BackupImport> imported;
  std::optional<QString> failure;
  try {
    imported = co_await api_.importBackup(QString::fromStdString(*chosen));
    settings_ = co_await api_.loadSettings();
    // An import can change many settings at once, so everything is pushed rather than one key.
    co_await pushSettingsToNative();
  } catch (const native::CoreException& error) {
    failure = QString::fromStdString(error.message());
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (failure) {
    backupError_ = failure;
    notify();
    co_return std::nullopt;
  }
  notify();
  co_return imported;
}

// False means that the store could not produce the backup; otherwise the answer of the save step
// is returned unchanged.
QCoro::Task<std::optional<bool>> AppState::exportBackupToFile() {
  std::string backup;
  try {
    backup = co_await api_.exportBackup();
  } catch (const std::exception&) {
    co_return false;
  }
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      clock_.wallNow().time_since_epoch());
  // The conversion yields local time, so the file carries the user's date: 23:30 UTC on 9 March
  // 2025 at UTC+9 gives "Quendrile-20250310.json".
  const QDate today = QDateTime::fromMSecsSinceEpoch(sinceEpoch.count()).date();
  co_return co_await channel_.saveBackup(text(backupFileName(today)), std::move(backup));
}

QCoro::Task<> AppState::persistLocalEngine(native::LocalAsrEngine engine) {
  const std::string_view engineName = names::of(engine);
  const QString name = QString::fromUtf8(engineName.data(), engineName.size());
  co_await api_.setSetting(QStringLiteral("local_asr_engine"), name);
  // The value is read back and compared, so a write that did not take effect is reported as an
  // exception, and settings_ keeps its old content.
  native::AppSettings stored = co_await api_.loadSettings();
  if (stored.localAsrEngine != name) {
    throw native::StateError("local_engine_not_saved");
  }
  // The object may have been disposed during the awaits above; from then on its state and
  // listeners are left alone.
  if (disposed_) co_return;
  settings_ = std::move(stored);
  notify();
}

}  // namespace quendrile::core
