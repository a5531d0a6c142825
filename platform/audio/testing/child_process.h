// Child processes moved to the shared test support; this name stays for the tests that still
// include it from here.
#pragma once

#include "platform/testing/child_process.h"
