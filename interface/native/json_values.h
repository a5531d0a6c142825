// The core answers JSON text, and the interface's own files hold it; both are decoded as
// channel values, the one value type its records read (integers and reals kept apart).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/channel/value.h"

namespace quendrile::native {

// The most levels of arrays and maps a text may nest, the outermost included (the core's
// reader has the same bound).
inline constexpr std::size_t kMaxJsonDepth = 127;

// Integers stay integers (one beyond the signed 64-bit range becomes a real), numbers written
// with a fraction or exponent are reals; a repeated key keeps its last value. Text that is not
// JSON (invalid UTF-8 included) or nests deeper than kMaxJsonDepth fails with a TypeError.
channel::Value valueFromJsonText(std::string_view json);

// The JSON value of the file at `path`, read through platform/files: a regular file of this
// user, reached without a link, of at most `maxBytes`. Nothing when no entry has that name;
// platform::files::FileError or TypeError for a file that cannot be read.
std::optional<channel::Value> valueFromJsonFile(const std::string& path, std::size_t maxBytes);

// The text form of a value as a "{name}" placeholder receives it: texts as they are, integers
// in decimal, reals in their shortest form (with ".0" when whole), true, false, null; lists and
// maps as compact JSON.
std::string placeholderText(const channel::Value& value);

}  // namespace quendrile::native
