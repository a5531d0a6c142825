// Helpers for the JSON reading tests of the note records.
#pragma once

#include "core/json/testing.h"

namespace quendrile::note::testing {

using json::testing::failure_of;
using json::testing::failure_text_of;
using json::testing::kNoError;

}  // namespace quendrile::note::testing
