/*
 * Exercises the login item first against a fake service and in-memory defaults, then against a
 * real autostart entry in a temporary folder. The fake records each register and unregister call
 * as text and can be given a state or a failure beforehand, so the tests compare call lists, log
 * lines, the remembered path and the returned state. Setting the fake's state directly stands for
 * a registration made earlier, without adding a call to the list.
 */
#include "Quendrile/desktop/login/login_item.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/login_item/fake/fake_login_item.h"
#include "platform/login_item/linux/xdg_autostart.h"

namespace quendrile::desktop {
namespace {

namespace fs = std::filesystem;
using platform::FakeLoginItemService;
using platform::MemoryDefaults;
using platform::RunningCopy;
using Status = platform::LoginItemService::Status;
using Lines = std::vector<std::string>;

// The second value is `distributed`: true lets the copy register, false makes set(true) refuse.
const RunningCopy installed{"/opt/quendrile/bin/quendrile", true};
const RunningCopy development{"/home/dev/quendrile/build/dev/Quendrile/quendrile", false};

// The item holds references to `service` and `defaults`, and its log lambda captures `this`. These
// members are therefore declared before `item`, so they are built first and destroyed last, and a
// Harness has to stay where it was built.
struct Harness {
  explicit Harness(RunningCopy running)
      : item(service, defaults, std::move(running),
             [this](std::string_view line) { lines.emplace_back(line); }) {}
  FakeLoginItemService service;
  MemoryDefaults defaults;
  Lines lines;
  LoginItem item;
  std::optional<std::string> remembered() { return defaults.text(LoginItem::registeredPathKey); }
};

TEST(LoginItem, TurningOnRegistersOnceAndRemembersThePath) {
  Harness h(installed);
  EXPECT_FALSE(h.item.isEnabled());
  EXPECT_TRUE(h.item.set(true));
  EXPECT_TRUE(h.item.set(true));
  // One entry for two calls of set(true): the second finds the item enabled and skips registering.
  EXPECT_EQ(h.service.calls, Lines{"register /opt/quendrile/bin/quendrile"});
  EXPECT_EQ(h.remembered(), installed.executablePath);
  EXPECT_TRUE(h.lines.empty());

  // A registration waiting for approval counts as on and is not made twice.
  Harness waiting(installed);
  waiting.service.state = Status::requiresApproval;
  EXPECT_TRUE(waiting.item.isEnabled());
  EXPECT_TRUE(waiting.item.set(true));
  EXPECT_TRUE(waiting.service.calls.empty());
  EXPECT_EQ(waiting.remembered(), installed.executablePath);
}

TEST(LoginItem, TurningOffUnregistersOnlyWhatIsRegistered) {
  Harness h(installed);
  // The false here is the state afterwards, not a sign of failure: set answers whether the
  // application is registered.
  EXPECT_FALSE(h.item.set(false));
  EXPECT_TRUE(h.service.calls.empty()) << "nothing registered: no call";

  h.item.set(true);
  EXPECT_FALSE(h.item.set(false));
  EXPECT_EQ(h.service.calls.back(), "unregister");
  EXPECT_EQ(h.remembered(), std::nullopt);

  // A development copy may still switch it off.
  Harness dev(development);
  // Enabled by hand, because a development copy is refused when it tries to register itself.
  dev.service.state = Status::enabled;
  dev.defaults.setText(LoginItem::registeredPathKey, installed.executablePath);
  EXPECT_FALSE(dev.item.set(false));
  EXPECT_EQ(dev.remembered(), std::nullopt);
}

TEST(LoginItem, ADevelopmentCopyNeverRegisters) {
  Harness h(development);
  EXPECT_FALSE(h.item.set(true));
  EXPECT_TRUE(h.service.calls.empty());
  EXPECT_EQ(h.remembered(), std::nullopt);
  EXPECT_EQ(h.lines, Lines{"[quendrile] login item refused: this copy runs from its build folder"});
  EXPECT_FALSE(h.item.registers()) << "the switch can say why";
  EXPECT_TRUE(Harness(installed).item.registers());

  // An existing registration stays on and is not re-pointed at the development copy.
  Harness existing(development);
  existing.service.state = Status::enabled;
  // True although the request is refused: the refusal answers with the current state, which is
  // enabled. healIfStale then returns at its `distributed` check, before it compares any path.
  EXPECT_TRUE(existing.item.set(true));
  existing.item.healIfStale();
  EXPECT_TRUE(existing.service.calls.empty());
}

TEST(LoginItem, FailuresAreLoggedAndTheAnswerIsTheActualState) {
  Harness on(installed);
  on.service.registerFailure = "permission denied";
  EXPECT_FALSE(on.item.set(true));
  EXPECT_EQ(on.lines, Lines{"[quendrile] login item register failed: permission denied"});
  // A failed register returns before the path is stored, so no path is remembered for a
  // registration that was not made.
  EXPECT_EQ(on.remembered(), std::nullopt);

  Harness off(installed);
  off.service.state = Status::enabled;
  off.defaults.setText(LoginItem::registeredPathKey, installed.executablePath);
  off.service.unregisterFailure = "read-only file system";
  // Still true, since the failed unregister leaves the fake enabled.
  EXPECT_TRUE(off.item.set(false));
  EXPECT_EQ(off.lines, Lines{"[quendrile] login item unregister failed: read-only file system"});
  EXPECT_EQ(off.remembered(), installed.executablePath) << "the remembered path stays";
}

// Each row gives the state and remembered path before healIfStale, then the calls, log lines and
// remembered path expected after it. A row that heals expects unregister before register. In the
// failing row both calls are still recorded, but the old path stays because the new one is stored
// only after a successful register.
TEST(LoginItem, HealRepointsARegistrationOfAnotherCopy) {
  struct Case {
    const char* name;
    Status status;
    std::optional<std::string> remembered;
    bool registerFails;
    Lines calls;
    Lines lines;
    std::optional<std::string> rememberedAfter;
  };
  const std::string here = installed.executablePath;
  const Case cases[] = {
      {"not registered", Status::notRegistered, "/old/quendrile", false, {}, {}, "/old/quendrile"},
      {"same path", Status::enabled, here, false, {}, {}, here},
      {"moved",
       Status::enabled,
       "/old/quendrile",
       false,
       {"unregister", "register " + here},
       {"[quendrile] login item re-pointed at " + here},
       here},
      {"made by an older copy without a path",
       Status::requiresApproval,
       std::nullopt,
       false,
       {"unregister", "register " + here},
       {"[quendrile] login item re-pointed at " + here},
       here},
      {"register fails",
       Status::enabled,
       "/old/quendrile",
       true,
       {"unregister", "register " + here},
       {"[quendrile] login item heal failed: disk full"},
       "/old/quendrile"},
  };
  for (const Case& c : cases) {
    // A new harness for each row keeps state, calls and log lines from carrying over to the next.
    Harness h(installed);
    h.service.state = c.status;
    if (c.remembered) h.defaults.setText(LoginItem::registeredPathKey, *c.remembered);
    if (c.registerFails) h.service.registerFailure = "disk full";
    h.item.healIfStale();
    EXPECT_EQ(h.service.calls, c.calls) << c.name;
    EXPECT_EQ(h.lines, c.lines) << c.name;
    EXPECT_EQ(h.remembered(), c.rememberedAfter) << c.name;
    // Reading again after a successful heal does nothing.
    h.service.calls.clear();
    h.lines.clear();
    // The failing row is left out because its heal never completed. Of the others, "not
    // registered" stops at the status check again, while the rest now find the remembered path
    // equal to the running one.
    if (!c.registerFails) {
      h.item.healIfStale();
      EXPECT_TRUE(h.service.calls.empty()) << c.name;
    }
  }
}

// The whole path on a real autostart folder under a temporary XDG_CONFIG_HOME.
TEST(LoginItem, WorksOnAnAutostartEntry) {
  // The process id in the folder name keeps test processes running at the same time apart.
  const fs::path config =
      fs::temp_directory_path() / ("quendrile-login-" + std::to_string(getpid()));
  fs::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // Created only after XDG_CONFIG_HOME is set, so that the entry belongs to the temporary folder,
  // as the next check confirms.
  platform::XdgAutostart autostart = platform::XdgAutostart::standard();
  EXPECT_EQ(autostart.entryPath(), config / "autostart" / "quendrile.desktop");

  MemoryDefaults defaults;
  Lines lines;
  auto log = [&](std::string_view line) { lines.emplace_back(line); };
  // Both items share the autostart entry, the defaults and the log, as two copies of the
  // application run by one user would. The path this one remembers is what the second finds to be
  // out of date.
  LoginItem item(autostart, defaults, {"/opt/old/bin/quendrile", true}, log);
  EXPECT_TRUE(item.set(true));
  EXPECT_TRUE(fs::exists(autostart.entryPath()));

  // The application moved: the next read points the entry at the new copy.
  LoginItem moved(autostart, defaults, {"/opt/new/bin/quendrile", true}, log);
  // The remembered /opt/old/bin/quendrile differs from /opt/new/bin/quendrile, so the entry is
  // removed and written again.
  moved.healIfStale();
  EXPECT_TRUE(moved.isEnabled());
  std::ifstream in(autostart.entryPath());
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Exec=\"/opt/new/bin/quendrile\""), std::string::npos) << text;
  // Just one line, because the first item's successful set(true) logs nothing.
  EXPECT_EQ(lines, Lines{"[quendrile] login item re-pointed at /opt/new/bin/quendrile"});

  // The user switched it off in the desktop's own settings: it reads as off.
  std::ofstream(autostart.entryPath(), std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(moved.isEnabled());
  // Since the hidden entry reads as off, set(true) registers again instead of stopping at the
  // existing file, and the item reads as on afterwards.
  EXPECT_TRUE(moved.set(true));
  EXPECT_TRUE(moved.isEnabled());

  EXPECT_FALSE(moved.set(false));
  // Switching off deletes the entry file itself, not merely marks it hidden.
  EXPECT_FALSE(fs::exists(autostart.entryPath()));
  fs::remove_all(config);
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quendrile::desktop
