/*
 * Checks the autostart entry, its Exec quoting, the running copy's location and the stored
 * settings against real files. The fixture names a private folder for each test and clears it
 * before and after. Tests put files there with writeAll or through the class under test, then
 * compare the status, text or mode that results. Loops over cases share one folder, so they empty
 * it before each case.
 */
#include "platform/login_item/linux/xdg_autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "platform/login_item/linux/qsettings_defaults.h"

namespace quendrile::platform {
namespace {

namespace fs = std::filesystem;
using Status = LoginItemService::Status;

// A file that cannot be opened gives an empty string, so a missing entry shows up as failed text
// checks.
std::string readAll(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeAll(const fs::path& path, const std::string& text) {
  // The stream creates no folders itself. It replaces an existing file whole and closes at the end
  // of its statement, so the text can be read back at once.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("quendrile-autostart-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a killed run may have left this folder. It is not created again
    // here: tests also start from a missing folder.
    fs::remove_all(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    // Only root_ itself regains the owner's rights. A read-only folder inside it can still be
    // removed while empty, since that takes write permission on the parent alone.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

TEST_F(XdgAutostartTest, StatusReadsTheEntryAndTheUsersOwnSwitch) {
  struct Case {
    const char* name;
    const char* entry;  // nullptr: no file
    Status expected;
  };
  // The last two cases rule out a plain text search: both contain Hidden=true, once in another
  // group and once behind a #, and still count as enabled.
  const Case cases[] = {
      {"no entry", nullptr, Status::notRegistered},
      {"plain entry", "[Desktop Entry]\nType=Application\nExec=/opt/q/bin/quendrile\n",
       Status::enabled},
      {"hidden", "[Desktop Entry]\nExec=x\nHidden=true\n", Status::notRegistered},
      {"hidden with spaces", "[Desktop Entry]\nHidden = true\n", Status::notRegistered},
      {"gnome switch off", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n",
       Status::notRegistered},
      {"gnome switch on", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\nHidden=false\n",
       Status::enabled},
      {"switch in another group", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n",
       Status::enabled},
      {"commented switch", "[Desktop Entry]\n# Hidden=true\n", Status::enabled},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_);
    XdgAutostart autostart(root_ / "autostart", "quendrile.desktop");
    if (c.entry) writeAll(autostart.entryPath(), c.entry);
    EXPECT_EQ(autostart.status(), c.expected) << c.name;
  }
}

// What cannot be an entry (a pipe nothing writes to, a file of half a gigabyte, a folder) is
// no registration, answered at once; a link to an entry is followed.
TEST_F(XdgAutostartTest, StatusAnswersAtOnceWhateverLiesInTheEntrysPlace) {
  struct Case {
    const char* name;
    // A failed ASSERT_EQ in one of these leaves only the callable, so the loop still goes on to
    // ask for the status.
    std::function<void(const fs::path& entry)> make;
    Status expected;
  };
  const std::string enabled = "[Desktop Entry]\nExec=/opt/q/bin/quendrile\n";
  const Case cases[] = {
      {"pipe", [](const fs::path& entry) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); },
       Status::notRegistered},
      {"huge",
       [&](const fs::path& entry) {
         writeAll(entry, enabled);
         // The file grows to 536,870,912 bytes but still begins with a valid entry, so its size
         // alone must rule it out.
         fs::resize_file(entry, std::uintmax_t{512} << 20);  // sparse: no room, no time
       },
       Status::notRegistered},
      {"folder", [](const fs::path& entry) { fs::create_directories(entry); },
       Status::notRegistered},
      {"link to an entry",
       [&](const fs::path& entry) {
         writeAll(entry.parent_path() / "installed.desktop", enabled);
         fs::create_symlink(entry.parent_path() / "installed.desktop", entry);
       },
       Status::enabled},
      {"link to a pipe",
       [](const fs::path& entry) {
         ASSERT_EQ(::mkfifo((entry.parent_path() / "pipe").c_str(), 0600), 0);
         fs::create_symlink(entry.parent_path() / "pipe", entry);
       },
       Status::notRegistered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    XdgAutostart autostart(root_ / "autostart", "quendrile.desktop");
    // Neither mkfifo nor create_symlink makes parent folders.
    fs::create_directories(root_ / "autostart");
    c.make(autostart.entryPath());
    // The async policy forces a thread of its own: a deferred call would never become ready in
    // wait_for, and a read blocked on the pipe would hang the test itself.
    std::future<Status> status = std::async(std::launch::async, [&] { return autostart.status(); });
    const bool answered = status.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    EXPECT_TRUE(answered);
    // Opening the pipe for writing wakes a reader blocked in open, and closing it gives that
    // reader end of file. Otherwise get() below would wait forever. In the first case the entry is
    // the pipe; in the last it links to one named "pipe".
    if (!answered) {
      // Release a read stuck on the pipe so that the thread can end.
      std::ofstream release(root_ / "autostart" /
                            (std::string(c.name) == "pipe" ? "quendrile.desktop" : "pipe"));
    }
    EXPECT_EQ(status.get(), c.expected);
  }
}

TEST_F(XdgAutostartTest, RegisterWritesAnEntryThatStartsThePathAndUnregisterRemovesIt) {
  // Neither folder exists yet, so registering has to create both.
  XdgAutostart autostart(root_ / "config" / "autostart", "quendrile.desktop");
  EXPECT_EQ(autostart.registerApp("/opt/Quendrile 2/bin/quendrile"), std::nullopt);
  EXPECT_EQ(autostart.status(), Status::enabled);
  const std::string text = readAll(autostart.entryPath());
  // rfind from position 0 can match only at the very start. The line breaks around the next two
  // patterns make them match whole lines.
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"/opt/Quendrile 2/bin/quendrile\"\n"), std::string::npos) << text;
  // Only the entry itself: the temporary file was renamed over it.
  int files = 0;
  for ([[maybe_unused]] const auto& file : fs::directory_iterator(root_ / "config" / "autostart"))
    ++files;
  EXPECT_EQ(files, 1);
  struct stat info {};
  ASSERT_EQ(::stat(autostart.entryPath().c_str(), &info), 0);
  // Like every file the application writes: the user's alone (the session reads it as them).
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Registering again over an entry the user switched off switches it back on.
  writeAll(autostart.entryPath(), "[Desktop Entry]\nExec=x\nHidden=true\n");
  EXPECT_EQ(autostart.status(), Status::notRegistered);
  EXPECT_EQ(autostart.registerApp("/usr/bin/quendrile"), std::nullopt);
  EXPECT_EQ(autostart.status(), Status::enabled);

  EXPECT_EQ(autostart.unregisterApp(), std::nullopt);
  EXPECT_FALSE(fs::exists(autostart.entryPath()));
  EXPECT_EQ(autostart.status(), Status::notRegistered);
  EXPECT_EQ(autostart.unregisterApp(), std::nullopt) << "a missing entry is no failure";
}

TEST_F(XdgAutostartTest, FailuresAreDescribedAndChangeNothing) {
  XdgAutostart autostart(root_ / "autostart", "quendrile.desktop");
  EXPECT_TRUE(autostart.registerApp("").has_value());
  // A line break in the path would end the Exec line and let the rest pass as a line of its own.
  EXPECT_TRUE(autostart.registerApp("/opt/q\n/bin").has_value());
  EXPECT_FALSE(fs::exists(autostart.entryPath()));

  // Skipping only here lets the path checks above run for the superuser too.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
  fs::create_directories(root_ / "autostart");
  // The folder can be listed and entered, but no file can be created in it.
  fs::permissions(root_ / "autostart", fs::perms::owner_read | fs::perms::owner_exec);
  const auto failure = autostart.registerApp("/usr/bin/quendrile");
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find((root_ / "autostart").string()), std::string::npos) << *failure;
  EXPECT_EQ(autostart.status(), Status::notRegistered);
}

TEST(DesktopEntryExec, QuotesAndEscapesThePath) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // Quoting puts a backslash before a quote, dollar sign, backtick or backslash, and the entry's
  // string escaping then doubles every backslash. So a quote gains two backslashes and one
  // backslash becomes four. A percent sign is doubled because it starts a field code.
  const Case cases[] = {
      {"/usr/bin/quendrile", R"("/usr/bin/quendrile")"},
      {"/opt/my apps/q", R"("/opt/my apps/q")"},
      {"/opt/a\"b", R"("/opt/a\\"b")"},
      {"/opt/$HOME`x`", R"("/opt/\\$HOME\\`x\\`")"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
      {"/opt/100%", R"("/opt/100%%")"},
  };
  for (const Case& c : cases) EXPECT_EQ(desktopEntryExec(c.path), c.exec) << c.path;
}

TEST_F(XdgAutostartTest, ACopyInsideABuildTreeIsNotDistributed) {
  // The cache file is empty and lies one folder above the executable's, so its presence there is
  // what marks the build tree. Neither executable is created: the paths are enough.
  writeAll(root_ / "build" / "dev" / "CMakeCache.txt", "");
  fs::create_directories(root_ / "build" / "dev" / "Quendrile");
  fs::create_directories(root_ / "prefix" / "bin");
  const RunningCopy built = runningCopyAt(root_ / "build" / "dev" / "Quendrile" / "quendrile");
  EXPECT_FALSE(built.distributed);
  EXPECT_EQ(built.executablePath, (root_ / "build" / "dev" / "Quendrile" / "quendrile").string());
  EXPECT_TRUE(runningCopyAt(root_ / "prefix" / "bin" / "quendrile").distributed);
  // This test program itself runs from the build tree.
  EXPECT_FALSE(runningCopy().distributed);
}

TEST_F(XdgAutostartTest, DefaultsKeepTextsAcrossInstances) {
  const QString path = QString::fromStdString((root_ / "config" / "settings.ini").string());
  {
    QSettingsDefaults defaults(path);
    EXPECT_EQ(defaults.text("loginItemRegisteredPath"), std::nullopt);
    // A umask of 022 would leave a file created with 0666 at 0644, so the 0600 expected below
    // cannot come from the umask. It is process-wide and therefore restored.
    const mode_t previous = ::umask(022);
    defaults.setText("loginItemRegisteredPath", "/opt/q/bin/quendrile");
    defaults.setText("other", "x");
    ::umask(previous);
  }
  // Written owner-only however permissive the umask, the first time and every time after.
  struct stat info {};
  ASSERT_EQ(::stat(path.toStdString().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  QSettingsDefaults again(path);
  EXPECT_EQ(again.text("loginItemRegisteredPath"), "/opt/q/bin/quendrile");
  again.remove("loginItemRegisteredPath");
  // The instance that removed the text is still alive here, so a new one must see the removal
  // without waiting for its destruction.
  EXPECT_EQ(QSettingsDefaults(path).text("loginItemRegisteredPath"), std::nullopt);
}

}  // namespace
}  // namespace quendrile::platform
