// The core answers JSON text; the interface decodes it as channel values, the one value type
// its records read (integers and reals kept apart).
#pragma once

#include <string>
#include <string_view>

#include "platform/channel/value.h"

namespace quendrile::native {

// Integers stay integers (one beyond the signed 64-bit range becomes a real), numbers written
// with a fraction or exponent are reals. Text that is not JSON fails with a TypeError.
channel::Value valueFromJsonText(std::string_view json);

// The text form of a value as a "{name}" placeholder receives it: texts as they are, integers
// in decimal, reals in their shortest form (with ".0" when whole), true, false, null; lists and
// maps as compact JSON.
std::string placeholderText(const channel::Value& value);

}  // namespace quendrile::native
