// Where the running program lies, and the installation folder around it: an installed copy is
// <prefix>/bin/quendrile, so its data, helpers and libraries are found under <prefix>.
#pragma once

#include <filesystem>

namespace quendrile::platform::process {

// The running program's absolute file, links resolved; empty when it cannot be read.
std::filesystem::path runningProgram();

// The folder above the program's folder (<prefix> of <prefix>/bin/quendrile); empty when the
// program cannot be found.
std::filesystem::path installPrefix();

}  // namespace quendrile::platform::process
