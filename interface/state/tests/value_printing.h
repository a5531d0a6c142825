// Readable channel values in test failure messages.
#pragma once

#include <ostream>

#include "platform/channel/value.h"

namespace quendrile::channel {
inline void PrintTo(const Value& value, std::ostream* out) { *out << describe(value); }
}  // namespace quendrile::channel
