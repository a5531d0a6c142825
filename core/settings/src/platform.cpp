/*
 * Reads a platform word, or returns an error text that quotes the word and lists the accepted
 * ones.
 */
#include "core/settings/platform.h"

#include "core/json/error.h"

namespace quendrile {

Expected<Platform, std::string> parse_platform(std::string_view word) {
  if (auto platform = names::find<Platform>(word)) return *platform;
  return Unexpected{"unknown platform " + json::describe::quoted(word) +
                    " (expected macos|windows|ios|android|linux)"};
}

}  // namespace quendrile
