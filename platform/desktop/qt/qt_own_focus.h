// The focus inside this application's own windows, read through Qt's accessibility instead of
// the accessibility bus (asking the bus about this process would wait for itself).
#pragma once

#include <functional>

#include "platform/desktop/accessibility_focus.h"

namespace quendrile::platform {

// On the main thread: the focused object of this application as Qt describes it.
AccessibilityFocusReading qtOwnFocusReading();

// The reader for AtspiFocus::Options::ownFocus: runs qtOwnFocusReading on the main queue and
// waits for it (a main thread that waits meanwhile keeps answering such requests).
std::function<AccessibilityFocusReading()> qtOwnFocus();

}  // namespace quendrile::platform
