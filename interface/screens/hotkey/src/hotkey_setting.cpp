/*
 * Links the shortcut picker to the settings and the store. hotkeyPickerInputs gathers the saved
 * shortcut, the presets and a check function, pickAndSaveHotkey shows the picker with them, and an
 * accepted text is written back under the same settings key the current one was read from.
 */
#include "interface/screens/hotkey/hotkey_setting.h"

#include <exception>
#include <optional>

#include "interface/native/store_api.h"
#include "interface/native/store_records.h"
#include "interface/state/readiness_state.h"
#include "interface/state/settings_state.h"

namespace quendrile::screens::hotkey {

namespace {

std::optional<QString> optionalText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

QString storedShortcut(const ui::state::SettingsState& state, const std::string& settingsKey) {
  const auto& settings = state.settings();
  if (!settings) return {};
  std::string value;
  if (settingsKey == "hotkey") value = settings->hotkey;
  if (settingsKey == "quicknote_hotkey") value = settings->quicknoteHotkey;
  // A stored "none" reads as no shortcut. A key that matches neither name leaves the value empty
  // and ends up the same.
  if (value == "none") return {};
  return QString::fromStdString(value);
}

}  // namespace

HotkeyPickerInputs hotkeyPickerInputs(const HotkeySettingParts& parts,
                                      const std::string& settingsKey) {
  HotkeyPickerInputs inputs;
  inputs.current = storedShortcut(parts.settings, settingsKey);
  if (const auto& plan = parts.readiness.plan()) {
    inputs.copy = plan->settings;
    for (const auto& preset : plan->hotkeyPresets) {
      inputs.presets.append(QString::fromStdString(preset));
    }
  }
  // The check keeps this bare pointer, so the store has to outlive the picker that holds the
  // inputs.
  native::StoreApi* api = &parts.store;
  inputs.check = [api](const QString& text, const HotkeyCheckReply& reply) {
    std::optional<HotkeyVerdict> verdict;
    try {
      const native::HotkeyCheck check = api->checkHotkey(text.toStdString());
      verdict = HotkeyVerdict{check.valid, optionalText(check.normalized),
                              optionalText(check.reasonCode)};
    } catch (const std::exception&) {
      // Read by the picker as a refusal.
    }
    // Runs before the check returns, with an empty verdict if the store threw.
    reply(verdict);
  };
  inputs.keys = KeyReader::forApplication();
  return inputs;
}

QCoro::Task<bool> pickAndSaveHotkey(QWidget* parent, HotkeySettingParts parts,
                                    std::string settingsKey) {
  const std::optional<QString> chosen =
      showHotkeyPicker(parent, hotkeyPickerInputs(parts, settingsKey));
  // Cancelling and an empty answer both leave the stored setting as it was.
  if (!chosen || chosen->isEmpty()) co_return false;
  std::string value = chosen->toStdString();
  co_await parts.settings.updateSetting(std::move(settingsKey), std::move(value));
  co_return true;
}

}  // namespace quendrile::screens::hotkey
