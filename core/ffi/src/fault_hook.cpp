/*
 * Runs the installed test hook when an export reaches its work; without QUENDRILE_FFI_TESTING the
 * call does nothing.
 */
#include "core/ffi/src/fault_hook.h"

#ifdef QUENDRILE_FFI_TESTING
#include <atomic>

#include "core/ffi/testing.h"
#endif

namespace quendrile::ffi {

#ifdef QUENDRILE_FFI_TESTING
namespace {
std::atomic<testing::FaultHook> g_fault_hook{nullptr};
}  // namespace

void testing::set_fault_hook(FaultHook hook) { g_fault_hook.store(hook); }

void before_work(const char* function) {
  // Loading once keeps the tested and the called pointer the same.
  if (auto hook = g_fault_hook.load()) hook(function);
}
#else
void before_work(const char*) {}
#endif

}  // namespace quendrile::ffi
