// The body of the "some settings were reset" notice: one line per stored setting the core could
// not read, naming the setting as the pane does and the value it holds now.
#pragma once

#include <QString>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/native/store_records.h"

namespace quendrile::screens {

// "Keep history was reset to 30 days", one such line per reset setting in the core's order;
// a list setting that lost unreadable entries says so instead. Settings the user never sees
// (the login switch's sync mark, the recent microphones, the first-run mark) have no line, and
// the same line is not said twice.
QString revertedBody(const std::vector<native::RevertedSetting>& reverted,
                     const native::AppSettings& settings, const native::SettingsCopy& copy);

}  // namespace quendrile::screens
