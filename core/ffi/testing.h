// Test-only hook of the text-tool exports: lets a test make an export fault inside its
// barrier. Present only in the quendrile_ffi_testing build of the library.
#pragma once

#include <string_view>

namespace quendrile::ffi::testing {

// Called by every JSON export, with its name, after the request was read and before the
// tool runs; a hook that throws provokes the export's fault path. nullptr removes it.
using FaultHook = void (*)(std::string_view function);
void set_fault_hook(FaultHook hook);

}  // namespace quendrile::ffi::testing
