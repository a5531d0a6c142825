// The settings part of the interface's state: the stored settings and what each write pushes
// to the native shell, the backup import and export, the cloud switches as they act and the
// state's last failure. Announces through changed() (state_part.h).
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "core/settings/setting_key.h"
#include "interface/native/local_asr_controller.h"
#include "interface/native/store_records.h"
#include "interface/state/state_part.h"

namespace quendrile::ui::state {

class SettingsState : public StatePart {
  Q_OBJECT

 public:
  SettingsState(StateContext& context, const StateParts& parts, QObject* parent = nullptr);

  // --- Writes ---
  // Writes the row, reads the settings back, pushes the changed key to the native shell, then
  // refreshes the capabilities and the plan. A store failure becomes error().
  QCoro::Task<> updateSetting(std::string key, std::string value);
  QCoro::Task<> setTone(std::string category, std::string tone);
  QCoro::Task<> setAppCategory(std::string bundleId, std::string category);
  // "system" for the system default.
  QCoro::Task<> pickInputDevice(std::string device);
  // The import's counts, or nothing when cancelled or failed (backupError tells which).
  QCoro::Task<std::optional<native::BackupImport>> importBackupFromFile();
  // Forgets the last import failure (a new backup action is starting).
  void clearBackupError();
  // True when saved, false when cancelled or the export failed, nothing when unanswered.
  QCoro::Task<std::optional<bool>> exportBackupToFile();
  // Stores the chosen local engine; fails with a StateError "local_engine_not_saved" when the
  // settings read back name another engine.
  QCoro::Task<> persistLocalEngine(native::LocalAsrEngine engine);
  // Forgets the shown failure.
  void dismissFailure();

  // --- Fields ---
  const std::optional<native::AppSettings>& settings() const { return settings_; }
  // The state's last failure (a failed load, write or plan); the settings, the home and the
  // onboarding show it.
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::string>& backupError() const { return backupError_; }
  // The cancel key (its setting word) that another application keeps, as the native side
  // last said; nothing while it is free.
  const std::optional<std::string>& cancelKeyTaken() const { return cancelKeyTaken_; }
  bool polishReady() const { return polishReady_; }
  // Cloud dictation as it acts: the stored switch, and never without a relay address.
  bool cloudDictation() const { return cloudDictation_; }
  // The build carries a relay address; without one cloud dictation and polish stay off.
  bool relayBuiltIn() const { return context_.relayBuiltIn(); }
  bool cloudSttReady() const { return cloudSttReady_; }
  // The dictation language the store is asked for ("en" before the settings are read).
  std::string requestLanguage() const;

  // --- Steps of the root and the other parts ---
  // Reads the settings, resolves the first-run shortcut and pushes everything.
  QCoro::Task<> load();
  // Pushes the relay credential to the native shell again when polish or cloud dictation uses
  // it (the account's access token changed).
  QCoro::Task<> pushRelayCredential();
  // The menu texts of the plan and the settings; nothing before both are read.
  QCoro::Task<> pushMenu();
  // The native keyboard texts of the plan; their failure changes nothing.
  QCoro::Task<> pushKeyboardCopy();
  // Takes settings read back by another part's write.
  void adopt(native::AppSettings settings) { settings_ = std::move(settings); }
  // Sets the shown failure without announcing: the part that failed announces itself.
  void recordFailure(std::optional<std::string> failure) { error_ = std::move(failure); }
  // The local engine controller the full push keeps on the stored engine; none until a screen
  // asks the root for it.
  void followEngine(native::LocalAsrController* controller) { engine_ = controller; }

 private:
  QCoro::Task<> updateOverride(std::string settingKey,
                               std::vector<std::pair<std::string, std::string>> pairs,
                               std::string key, std::string value);
  QCoro::Task<> pushSettingsToNative(std::optional<SettingKey> changed = std::nullopt);
  QCoro::Task<> pushChangedKey(SettingKey key);
  QCoro::Task<> pushProcessing();
  QCoro::Task<> pushInputDevice();
  QCoro::Task<> storeLaunchAtLogin(bool enabled);
  QCoro::Task<> pushPolish();
  QCoro::Task<> pushStt();
  void adoptStt(const native::AppSettings& settings);
  QCoro::Task<> resolveFirstRunHotkey();
  QCoro::Task<> reconcileLaunchAtLogin(bool requested);
  std::vector<std::string> recentInputDevices() const;
  std::string relayCredential() const;
  void onSettingPick(const std::string& key, const std::string& value);

  native::LocalAsrController* engine_ = nullptr;
  std::optional<native::AppSettings> settings_;
  std::optional<std::string> error_;
  std::optional<std::string> backupError_;
  std::optional<std::string> cancelKeyTaken_;
  bool polishReady_ = false;
  bool cloudDictation_ = false;
  bool cloudSttReady_ = false;
};

}  // namespace quendrile::ui::state
