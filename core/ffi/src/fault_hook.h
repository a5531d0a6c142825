// The point inside every JSON export where the test-only fault hook (core/ffi/testing.h) runs:
// after the request was read, before the work. Does nothing outside the testing build.
#pragma once

namespace quendrile::ffi {

void before_work(const char* function);

}  // namespace quendrile::ffi
