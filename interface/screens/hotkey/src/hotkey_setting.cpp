#include "interface/screens/hotkey/hotkey_setting.h"

#include <exception>
#include <optional>

#include "interface/native/store_records.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::hotkey {

namespace {

std::optional<QString> optionalText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

QString storedShortcut(const ui::state::AppState& state, const std::string& settingsKey) {
  const auto& settings = state.settingsPart().settings();
  if (!settings) return {};
  std::string value;
  if (settingsKey == "hotkey") value = settings->hotkey;
  if (settingsKey == "quicknote_hotkey") value = settings->quicknoteHotkey;
  if (value == "none") return {};
  return QString::fromStdString(value);
}

}  // namespace

HotkeyPickerInputs hotkeyPickerInputs(const ui::state::AppState& state,
                                      const std::string& settingsKey) {
  HotkeyPickerInputs inputs;
  inputs.current = storedShortcut(state, settingsKey);
  if (const auto& plan = state.readinessPart().plan()) {
    inputs.copy = plan->settings;
    for (const auto& preset : plan->hotkeyPresets) {
      inputs.presets.append(QString::fromStdString(preset));
    }
  }
  ui::state::StoreApi* api = &state.context().api;
  inputs.check = [api](const QString& text, const HotkeyCheckReply& reply) {
    std::optional<HotkeyVerdict> verdict;
    try {
      const native::HotkeyCheck check = api->checkHotkey(text.toStdString());
      verdict = HotkeyVerdict{check.valid, optionalText(check.normalized),
                              optionalText(check.reasonCode)};
    } catch (const std::exception&) {
      // Read by the picker as a refusal.
    }
    reply(verdict);
  };
  inputs.keys = KeyReader::forApplication();
  return inputs;
}

QCoro::Task<bool> pickAndSaveHotkey(QWidget* parent, ui::state::AppState& state,
                                    std::string settingsKey) {
  const std::optional<QString> chosen =
      showHotkeyPicker(parent, hotkeyPickerInputs(state, settingsKey));
  if (!chosen || chosen->isEmpty()) co_return false;
  std::string value = chosen->toStdString();
  co_await state.settingsPart().updateSetting(std::move(settingsKey), std::move(value));
  co_return true;
}

}  // namespace quendrile::screens::hotkey
