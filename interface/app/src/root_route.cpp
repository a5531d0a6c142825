/*
 * Turns plain facts into the root's screen, the text for a failed load and the database's path.
 */
#include "interface/app/root_route.h"

#include <cstdlib>

namespace quendrile::app {

// The first match wins, so a failed boot outranks the rest. Each route after loading implies
// hasState, which buildRoute relies on.
RootRoute routeFor(const RouteFacts& facts) {
  if (facts.bootFailed) return RootRoute::bootError;
  if (!facts.hasState || facts.loading) return RootRoute::loading;
  if (facts.loadFailed) return RootRoute::loadFailed;
  if (!facts.planReady) return RootRoute::onboarding;
  if (facts.showsFirstSentence) return RootRoute::firstSentence;
  return RootRoute::shell;
}

std::string_view loadFailureMessage(const std::optional<std::string>& error,
                                    std::string_view fallback) {
  return error && !error->empty() ? std::string_view(*error) : fallback;
}

std::string databasePath(const std::optional<std::string>& dataFolder) {
  if (dataFolder && !dataFolder->empty()) return *dataFolder + "/quendrile.db";
  std::string home = ".";
  for (const char* variable : {"HOME", "USERPROFILE"}) {
    // An empty variable counts as unset; with neither set, the path is
    // "./.quendrile/quendrile.db".
    if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0') {
      home = value;
      break;
    }
  }
  return home + "/.quendrile/quendrile.db";
}

}  // namespace quendrile::app
