// Random names for the recording files' temporaries.
#pragma once

#include <string>

namespace quendrile::recording {

// A random (version 4) UUID in its standard text form, upper-case hex. Throws std::system_error
// when the kernel gives no random bytes.
std::string newUuid();

}  // namespace quendrile::recording
