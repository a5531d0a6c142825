// Choosing a shortcut setting with the picker: the picker opens on the stored value with the
// plan's settings copy and presets and the core's check, and a non-empty answer is stored.
#pragma once

#include <qcoro/qcorotask.h>

#include <string>

#include "interface/screens/hotkey/hotkey_picker.h"

class QWidget;

namespace quendrile::ui::state {
class ReadinessState;
class SettingsState;
}  // namespace quendrile::ui::state

namespace quendrile::native {
class StoreApi;
}

namespace quendrile::screens::hotkey {

// What a shortcut setting reads and writes: the stored settings, the plan's copy and presets,
// and the store whose core checks a shortcut. All belong to the caller.
struct HotkeySettingParts {
  ui::state::SettingsState& settings;
  const ui::state::ReadinessState& readiness;
  native::StoreApi& store;
};

// What the picker opens with for the setting `settingsKey` ("hotkey" or "quicknote_hotkey"):
// its stored value (empty when unset, "none" or unknown), the plan's settings copy (English
// without a plan), the plan's presets and the core's check through the store.
HotkeyPickerInputs hotkeyPickerInputs(const HotkeySettingParts& parts,
                                      const std::string& settingsKey);

// Shows the picker modally over `parent`; a non-empty answer is written under `settingsKey`
// with SettingsState::updateSetting and waited for. True when a shortcut was written (a
// refused write still answers true: the settings' error() tells), false when the user
// cancelled. `parts` must outlive the returned task.
QCoro::Task<bool> pickAndSaveHotkey(QWidget* parent, HotkeySettingParts parts,
                                    std::string settingsKey);

}  // namespace quendrile::screens::hotkey
