// The core's reading of a store request text, for the facade's tests. Kept apart from the Qt
// headers: the core's settings name a value `forever`, which Qt defines as a keyword.
#pragma once

#include <string>
#include <vector>

namespace quendrile::native::testing {

// What the core finds wrong with the names in the request: an "op" word it does not have, or
// each member that the operation's record does not declare; empty when every name is one the
// core reads.
std::vector<std::string> coreReadingProblems(const std::string& request);

}  // namespace quendrile::native::testing
