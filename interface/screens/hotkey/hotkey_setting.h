// Choosing a shortcut setting with the picker: the picker opens on the stored value with the
// plan's settings copy and presets and the core's check, and a non-empty answer is stored.
#pragma once

#include <qcoro/qcorotask.h>

#include <string>

#include "interface/screens/hotkey/hotkey_picker.h"

class QWidget;

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::screens::hotkey {

// What the picker opens with for the setting `settingsKey` ("hotkey" or "quicknote_hotkey"):
// its stored value (empty when unset, "none" or unknown), the plan's settings copy (English
// without a plan), the plan's presets and the core's check through the state's store.
HotkeyPickerInputs hotkeyPickerInputs(const ui::state::AppState& state,
                                      const std::string& settingsKey);

// Shows the picker modally over `parent`; a non-empty answer is written under `settingsKey`
// with AppState::updateSetting and waited for. True when a shortcut was written (a refused
// write still answers true: the state's error() tells), false when the user cancelled.
QCoro::Task<bool> pickAndSaveHotkey(QWidget* parent, ui::state::AppState& state,
                                    std::string settingsKey);

}  // namespace quendrile::screens::hotkey
