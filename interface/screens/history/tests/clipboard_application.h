// The X server the clipboard tests' application runs on.
#pragma once

#include "platform/desktop/testing/xvfb_display.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::screens::history::testing {

// Null never; not ready() when Xvfb could not start.
extern platform::testing::XvfbDisplay* clipboardDisplay;

}  // namespace quendrile::screens::history::testing
