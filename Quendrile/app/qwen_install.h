// The Qwen model install as the dictation channel runs it: started once the busy checks have
// passed, with its progress sent to the interface and its answer given when it ends.
#pragma once

#include "platform/channel/messenger.h"

namespace quendrile::app {

class DictationBridge;

// Starts the install of the bridge's Qwen model port. Sends `qwenModelProgress`
// {receivedBytes, totalBytes} as the installer reports it (at most ten a second, and once at
// the end) and answers true once the model is installed and verified, false otherwise; an
// install that is already running answers false with the problem "busy". After the bridge's
// shutdown nothing more is sent and the answer is dropped. Main thread.
void startQwenInstall(DictationBridge& bridge, channel::Result result);

}  // namespace quendrile::app
