#include "platform/services/linux/desktop_entry_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quendrile::platform::xdg {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

std::string application(const std::string& name, const std::string& more = {}) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=x\n" + more;
}

// Two application folders, a user's and the system's, under a folder of the test's own.
class DesktopEntryIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("quendrile-entries-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    user = root / "home/applications";
    system = root / "usr/applications";
    fs::remove_all(root);
    fs::create_directories(user);
    fs::create_directories(system);
  }
  void TearDown() override { fs::remove_all(root); }

  void write(const fs::path& folder, const std::string& relative, const std::string& text) {
    fs::create_directories((folder / relative).parent_path());
    std::ofstream(folder / relative, std::ios::binary) << text;
  }
  DesktopEntryIndex index(std::vector<std::string> locales = {}) {
    return DesktopEntryIndex({user, system}, std::move(locales));
  }

  fs::path root;
  fs::path user;
  fs::path system;
};

TEST_F(DesktopEntryIndexTest, TheFirstFolderHidesTheSameIdInLaterOnes) {
  write(system, "editor.desktop", application("System Editor"));
  write(user, "editor.desktop", application("My Editor"));
  write(system, "player.desktop", application("Player"));
  write(user, "browser.desktop", application("Browser"));
  auto entries = index();
  ASSERT_TRUE(entries.find("editor"));
  EXPECT_EQ(entries.find("editor")->name, "My Editor");
  EXPECT_EQ(entries.find("editor")->path, user / "editor.desktop");
  EXPECT_EQ(entries.find("player")->name, "Player");
  EXPECT_EQ(entries.find("browser")->name, "Browser");
  EXPECT_FALSE(entries.find("editor.desktop")) << "identifiers have no .desktop suffix";
  EXPECT_FALSE(entries.find("absent"));
}

TEST_F(DesktopEntryIndexTest, HiddenRemovesAnEntryAndWhatItHidesNoDisplayStaysInstalled) {
  write(system, "editor.desktop", application("Editor", "StartupWMClass=Editor\n"));
  write(user, "editor.desktop", application("Editor", "Hidden=true\n"));
  write(user, "player.desktop", application("Player", "StartupWMClass=Player\n"));
  write(system, "player.desktop", application("Player", "Hidden=true\n"));
  write(system, "helper.desktop", application("Helper", "NoDisplay=true\nStartupWMClass=Hlp\n"));
  auto entries = index();
  EXPECT_FALSE(entries.find("editor"));
  EXPECT_FALSE(entries.forWindowClass("editor", "Editor"));
  EXPECT_TRUE(entries.find("player")) << "Hidden in a later folder hides nothing";
  ASSERT_TRUE(entries.find("helper"));
  EXPECT_TRUE(entries.find("helper")->noDisplay);
  EXPECT_EQ(entries.forWindowClass("hlp", "Hlp")->appId, "helper");
}

TEST_F(DesktopEntryIndexTest, SubfolderEntriesHaveDashedIds) {
  write(system, "kde4/foo.desktop", application("Foo"));
  write(system, "a/b/c.desktop", application("C"));
  write(user, "kde4-foo.desktop", application("User Foo"));
  auto entries = index();
  EXPECT_EQ(entries.find("kde4-foo")->name, "User Foo") << "the same id in the first folder";
  EXPECT_EQ(entries.find("a-b-c")->name, "C");
  EXPECT_FALSE(entries.find("foo"));
  EXPECT_EQ(desktopFileId("kde4/foo.desktop"), "kde4-foo.desktop");
  EXPECT_EQ(desktopFileId("foo.desktop"), "foo.desktop");
}

TEST_F(DesktopEntryIndexTest, OnlyApplicationEntriesThatCanBeReadCount) {
  write(system, "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://x\n");
  write(system, "untyped.desktop", "[Desktop Entry]\nName=Untyped\n");
  write(system, "nogroup.desktop", "Type=Application\nName=No group\n");
  write(system, "notes.txt", application("Not a desktop file"));
  write(system, ".desktop", application("Only a suffix"));
  write(system, "huge.desktop",
        application("Huge", std::string(DesktopEntryIndex::kMaxFileBytes, '#') + "\n"));
  write(system, "binary.desktop", "\0\1\2\xff[Desktop Entry]\n"s);
  write(system, "nameless.desktop", "[Desktop Entry]\nType=Application\n");
  fs::create_directories(system / "folder.desktop");
  auto entries = index();
  for (const char* id : {"link", "untyped", "nogroup", "notes", "", "huge", "binary", "folder"}) {
    EXPECT_FALSE(entries.find(id)) << id;
  }
  ASSERT_TRUE(entries.find("nameless"));
  EXPECT_EQ(entries.find("nameless")->name, std::nullopt);
}

TEST_F(DesktopEntryIndexTest, NamesAreLocalisedByTheIndexLocales) {
  write(system, "files.desktop",
        application("Files", "Name[de]=Dateien\nName[de_AT]=Dateien (AT)\nName[fr]=Fichiers\n"));
  write(system, "plain.desktop", application("Plain"));
  auto entries = index({"de_CH", "de"});
  EXPECT_EQ(entries.find("files")->localisedName, "Dateien");
  EXPECT_EQ(entries.find("files")->name, "Files");
  EXPECT_EQ(entries.find("plain")->localisedName, "Plain");
  EXPECT_EQ(index({}).find("files")->localisedName, "Files");
}

TEST_F(DesktopEntryIndexTest, WindowClassesFindTheirApplication) {
  write(system, "org.example.Editor.desktop",
        application("Editor", "StartupWMClass=example-editor\n"));
  write(system, "terminal.desktop", application("Terminal", "StartupWMClass=Term\n"));
  write(system, "firefox-esr.desktop", application("Firefox"));
  write(system, "quendrile.desktop", application("Quendrile", "StartupWMClass=quendrile\n"));
  // The same class claimed twice: the entry shown in menus wins over an earlier NoDisplay one.
  write(user, "chat-helper.desktop",
        application("Helper", "NoDisplay=true\nStartupWMClass=Chat\n"));
  write(system, "chat.desktop", application("Chat", "StartupWMClass=Chat\n"));
  write(system, "other-chat.desktop", application("Other Chat", "StartupWMClass=Chat\n"));
  auto entries = index();

  struct Case {
    const char* instance;
    const char* className;
    std::optional<std::string> appId;
  };
  const std::vector<Case> cases = {
      {"editor", "example-editor", "org.example.Editor"},  // by class
      {"example-editor", "Editor", "org.example.Editor"},  // by instance
      {"xterm", "Term", "terminal"},
      {"term", "TERM", std::nullopt},               // StartupWMClass compares exactly
      {"Navigator", "Firefox-esr", "firefox-esr"},  // by id, any case
      {"firefox-esr", "Navigator", "firefox-esr"},
      {"quendrile", "Quendrile", "quendrile"},  // Qt: instance from argv[0]
      {"chat", "Chat", "chat"},
      {"unknown", "Unknown", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = entries.forWindowClass(c.instance, c.className);
    EXPECT_EQ(found ? std::optional(found->appId) : std::nullopt, c.appId)
        << c.instance << " / " << c.className;
  }
}

// Sets every folder's time to the same hour in the past, as if nothing had changed since.
void age(const fs::path& folder) {
  static const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(folder, before);
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_directory()) fs::last_write_time(item.path(), before);
  }
}

TEST_F(DesktopEntryIndexTest, UnchangedFoldersAreNotReadAgain) {
  write(system, "editor.desktop", application("Editor"));
  age(root);
  auto entries = index();
  EXPECT_EQ(entries.find("editor")->name, "Editor");
  // Rewritten in place: the folder keeps its time, so the index keeps what it read.
  write(system, "editor.desktop", application("Renamed"));
  age(root);
  EXPECT_EQ(entries.find("editor")->name, "Editor");
  // A file added changes the folder's time.
  write(system, "player.desktop", application("Player"));
  EXPECT_TRUE(entries.find("player"));
  EXPECT_EQ(entries.find("editor")->name, "Renamed");
}

TEST_F(DesktopEntryIndexTest, AFolderChangedJustBeforeItWasReadIsReadAgain) {
  // File times move in coarse steps: a file added in the same step as the last change leaves
  // the folder's time as it was. A folder that changed that recently is never trusted.
  write(system, "editor.desktop", application("Editor"));
  const auto justNow = fs::file_time_type::clock::now();
  fs::last_write_time(system, justNow);
  auto entries = index();
  EXPECT_TRUE(entries.find("editor"));
  write(system, "player.desktop", application("Player"));
  fs::last_write_time(system, justNow);
  EXPECT_TRUE(entries.find("player"));
}

TEST_F(DesktopEntryIndexTest, ChangedFoldersAreReadAgain) {
  write(system, "editor.desktop", application("Editor"));
  write(system, "tools/old.desktop", application("Old"));
  age(root);
  auto entries = index();
  EXPECT_TRUE(entries.find("editor"));
  EXPECT_FALSE(entries.find("player"));
  write(system, "tools/player.desktop", application("Player"));
  EXPECT_TRUE(entries.find("tools-player"));
  write(system, "tools/viewer.desktop", application("Viewer"));
  EXPECT_TRUE(entries.find("tools-viewer")) << "a change in a subfolder";
  fs::remove(system / "editor.desktop");
  EXPECT_FALSE(entries.find("editor"));
  // A folder that did not exist when first read.
  fs::remove_all(user);
  auto late = index();
  EXPECT_FALSE(late.find("late"));
  write(user, "late.desktop", application("Late"));
  EXPECT_TRUE(late.find("late"));
}

struct FolderCase {
  const char* what;
  std::map<std::string, std::string> environment;
  std::vector<fs::path> expected;
};

class ApplicationFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ApplicationFolders, FollowTheBaseDirectoryRules) {
  const FolderCase& c = GetParam();
  const auto environment = [&](const char* name) -> std::optional<std::string> {
    const auto it = c.environment.find(name);
    if (it == c.environment.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(applicationFolders(environment), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationFolders,
    ::testing::Values(
        FolderCase{"defaults",
                   {{"HOME", "/home/u"}},
                   {"/home/u/.local/share/applications", "/usr/local/share/applications",
                    "/usr/share/applications"}},
        FolderCase{"set folders",
                   {{"HOME", "/home/u"},
                    {"XDG_DATA_HOME", "/data"},
                    {"XDG_DATA_DIRS", "/opt/share:/usr/share"}},
                   {"/data/applications", "/opt/share/applications", "/usr/share/applications"}},
        FolderCase{"empty values mean the defaults",
                   {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}, {"XDG_DATA_DIRS", ""}},
                   {"/home/u/.local/share/applications", "/usr/local/share/applications",
                    "/usr/share/applications"}},
        FolderCase{"relative, empty and repeated entries are dropped",
                   {{"XDG_DATA_HOME", "relative"},
                    {"XDG_DATA_DIRS", "::share:/usr/share:/usr/share/:/usr/share"}},
                   {"/usr/share/applications"}},
        FolderCase{
            "no home at all", {}, {"/usr/local/share/applications", "/usr/share/applications"}}));

}  // namespace
}  // namespace quendrile::platform::xdg
