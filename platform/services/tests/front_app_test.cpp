#include "platform/services/front_app.h"

#include <gtest/gtest.h>

#include "platform/services/fake/fake_services.h"

namespace quendrile::platform {
namespace {

using fake::FakeWorkspace;

RunningApp app(std::optional<std::string> id, std::optional<std::string> name = std::nullopt,
               bool regular = true) {
  return RunningApp{std::move(id), std::move(name), regular};
}

TEST(WorkspaceFrontApp, Frontmost) {
  const std::string self = "com.zembo.quendrile";
  struct Case {
    const char* name;
    // Without an own identifier, an application that has none compares like this one. That is why
    // the row with two unidentified applications goes on to notion.id, while the same list with
    // self set stops at the first candidate and gives an empty string.
    std::optional<std::string> own;
    std::optional<RunningApp> front;
    // The order matters, since the first suitable entry stands in.
    std::vector<RunningApp> running;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"another application in front",
       self,
       app("com.apple.Notes"),
       {app(self), app("com.apple.Notes")},
       "com.apple.Notes"},
      {"this application in front: first other regular one",
       self,
       app(self),
       {app(self), app("helper.agent", {}, false), app("com.apple.mail"), app("md.obsidian")},
       "com.apple.mail"},
      {"this application alone", self, app(self), {app(self), app("bg", {}, false)}, ""},
      {"nothing in front", self, std::nullopt, {app("dev.zed.Zed")}, "dev.zed.Zed"},
      {"front without identifier", self, app(std::nullopt), {app("notion.id")}, "notion.id"},
      {"first candidate without identifier",
       self,
       app(self),
       {app(std::nullopt), app("notion.id")},
       ""},
      {"own identifier absent: unidentified apps are skipped",
       std::nullopt,
       app(std::nullopt),
       {app(std::nullopt), app("notion.id")},
       "notion.id"},
      {"own identifier absent, front identified",
       std::nullopt,
       app("com.apple.Terminal"),
       {},
       "com.apple.Terminal"},
  };
  for (const Case& c : cases) {
    // A new workspace for each row, so nothing set for one row reaches the next.
    auto workspace = std::make_shared<FakeWorkspace>();
    workspace->own = c.own;
    workspace->front = c.front;
    workspace->running = c.running;
    EXPECT_EQ(WorkspaceFrontApp(workspace).frontmost(), c.expected) << c.name;
  }
}

TEST(WorkspaceFrontApp, DisplayName) {
  auto workspace = std::make_shared<FakeWorkspace>();
  // The empty name and the missing name both count as no name. The two com.twice entries show that
  // the search does not go on to a second running match.
  workspace->running = {app("com.apple.Notes", "Notes"), app("com.unnamed", ""),
                        app("com.twice", std::nullopt), app("com.twice", "Second")};
  workspace->installed["com.unnamed"] = {.displayName = {true, "Unnamed App"}, .plainName = {}};
  workspace->installed["com.plain-name"] = {.displayName = {}, .plainName = {true, "Plain Name"}};
  // A present but empty display name is final: the plain name is not consulted and the identifier
  // is shown.
  workspace->installed["com.empty-display"] = {.displayName = {true, ""},
                                               .plainName = {true, "Never Read"}};
  // Present without text means the value exists but is no string; unlike an empty one, it lets the
  // plain name answer.
  workspace->installed["com.odd-display"] = {.displayName = {true, std::nullopt},
                                             .plainName = {true, "Odd"}};
  workspace->installed["com.nothing"] = {};
  WorkspaceFrontApp provider(workspace);
  struct Case {
    std::string id;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"com.apple.Notes", "Notes"},
           {"com.unnamed", "Unnamed App"},              // running but nameless: installed info
           {"com.twice", "com.twice"},                  // only the first running match is asked
           {"com.plain-name", "Plain Name"},            // no display name: the plain name
           {"com.empty-display", "com.empty-display"},  // an empty display name ends the search
           {"com.odd-display", "Odd"},                  // a display name that is not text
           {"com.nothing", "com.nothing"},
           {"not.installed", "not.installed"},
       }) {
    EXPECT_EQ(provider.displayName(c.id), c.expected) << c.id;
  }
}

}  // namespace
}  // namespace quendrile::platform
