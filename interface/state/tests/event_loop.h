// The test program's event loop: the Qt application of the native bridge's task runner with
// the Qt main queue installed, so channel replies and store-worker answers both arrive while
// `run` turns the loop.
#pragma once

#include "interface/native/tests/task_runner.h"

namespace quendrile::ui::state::testing {

using native::testing::run;
using native::testing::spinUntil;
using native::testing::start;

// Makes the application object and installs the Qt main queue, once per program.
void ensureEventLoop();
// Turns the event loop until nothing more is posted for a moment.
void settle();

}  // namespace quendrile::ui::state::testing
