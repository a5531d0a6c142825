// Internal entry points of the clean-up, shared by its sources and its tests.
// `clean_with_rules` runs the whole clean-up with rule lists supplied by the caller.
#pragma once

#include <string>
#include <string_view>

#include "core/cleanup/cleanup.h"
#include "core/cleanup/src/rules.h"

namespace quendrile::cleanup {

std::u32string normalize_whitespace_u32(std::u32string_view text);
// True when `text` is its own normalised form (compared without building that form).
bool is_whitespace_normalized(std::u32string_view text);

CleanupResult clean_with_rules(const CleanupRequest& request, LanguageKey key,
                               const LanguageRules& rules);

}  // namespace quendrile::cleanup
