// Which screen fills the interface's window: the boot failure, the loading page, the load
// failure, the readiness steps, the first-sentence trial or the desktop shell, decided from
// a few facts of the root and its application state, in that order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/names/names.h"

namespace quendrile::app {

enum class RootRoute { bootError, loading, loadFailed, onboarding, firstSentence, shell };
constexpr auto name_table(names::Of<RootRoute>) {
  return names::table<RootRoute>({{RootRoute::bootError, "bootError"},
                                  {RootRoute::loading, "loading"},
                                  {RootRoute::loadFailed, "loadFailed"},
                                  {RootRoute::onboarding, "onboarding"},
                                  {RootRoute::firstSentence, "firstSentence"},
                                  {RootRoute::shell, "shell"}});
}

struct RouteFacts {
  bool bootFailed = false;
  bool hasState = false;
  bool loading = true;
  bool loadFailed = false;
  bool planReady = false;  // a plan exists and says ready
  bool showsFirstSentence = false;
};

RootRoute routeFor(const RouteFacts& facts);

// The message of the load-failure screen: the state's error text, else the boot copy's body.
std::string_view loadFailureMessage(const std::optional<std::string>& error,
                                    std::string_view fallback);

// The database file: "quendrile.db" in the data folder when one is known (an empty answer
// counts as none), else in ".quendrile" under $HOME, else $USERPROFILE, else "." (an empty variable
// counts as unset).
std::string databasePath(const std::optional<std::string>& dataFolder);

}  // namespace quendrile::app
