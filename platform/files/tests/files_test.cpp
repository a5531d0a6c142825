// The bounded read against every hostile kind and the limits around its bound; the private
// replace and create: mode 0600 under a permissive umask, links replaced and never written
// through, nothing left behind on failure.
#include "platform/files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/files/testing/hostile_files.h"

namespace quendrile::platform::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test an empty folder of its own and a fixed umask, and puts both back afterwards.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quendrile-files-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real folder
    // from here on.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    // Under 022 a file created with the usual 0666 ends up 0644, so finding 0600 proves that the
    // code asked for it. The mask belongs to the whole process, hence the restore in TearDown.
    previousMask = ::umask(022);
  }
  void TearDown() override {
    ::umask(previousMask);
    fs::remove_all(folder);
  }
  std::string path(const std::string& name) const { return (folder / name).string(); }
  static void write(const std::string& at, const std::string& text) {
    std::ofstream(at, std::ios::binary) << text;
  }
  // lstat looks at the entry itself, so a link left in place would show its own mode and not its
  // target's. The mask keeps the permission bits with setuid, setgid and sticky.
  static unsigned mode(const std::string& at) {
    struct stat status {};
    EXPECT_EQ(::lstat(at.c_str(), &status), 0) << at;
    return status.st_mode & 07777;
  }
  // Sorted, because a directory iterator promises no order; comparing the full list exposes any
  // leftover temporary.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path folder;
  mode_t previousMask = 0;
};

TEST_F(FilesTest, ReadsARegularFileWhole) {
  write(path("a.json"), "{\"x\":1}");
  // The content is exactly 7 bytes: the bound itself is still allowed, as is an empty file under a
  // bound of 0.
  EXPECT_EQ(readFile(path("a.json"), 7), "{\"x\":1}");
  write(path("empty"), "");
  EXPECT_EQ(readFile(path("empty"), 0), "");
  EXPECT_EQ(readFile(path("missing"), 100), std::nullopt);
}

TEST_F(FilesTest, AFileOverItsBoundIsRefused) {
  write(path("a.json"), "{\"x\":1}");
  try {
    readFile(path("a.json"), 6);
    // Reached only when nothing was thrown; without it a read that wrongly succeeded would pass.
    FAIL() << "read over its bound";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code().value(), EFBIG);
  }
}

// Runs readFile against each kind in the table and checks three things: that it came back in time,
// whether it gave text, and which error it chose.
TEST_F(FilesTest, EveryHostileKindIsRefusedAtOnce) {
  const std::string valid = R"({"schema":1})";
  for (const auto& kind : testing::hostileFiles()) {
    SCOPED_TRACE(kind.name);
    const std::string at = path(std::string("hostile-") + kind.name);
    if (!kind.make(at, valid)) {
      std::cout << "[   NOTE   ] " << kind.name << " cannot be made here (needs root)\n";
      continue;
    }
    std::optional<std::string> text;
    int error = 0;
    // The lambda writes to `text` and `error` by reference from another thread; returnsWithin
    // joins that thread before it returns, so reading them below is no race.
    const bool inTime = testing::returnsWithin(1s, at, [&] {
      try {
        // The bound of 65,536 bytes lets the deep file's 64,000 through, while the huge one's
        // 536,870,912 exceed it.
        text = readFile(at, 64 * 1024);
      } catch (const FileError& failure) {
        error = failure.code().value();
      }
    });
    EXPECT_TRUE(inTime);
    const std::string name = kind.name;
    if (name == "deep" || name == "invalid UTF-8") {
      // Bytes are bytes here: the JSON reader refuses these.
      EXPECT_TRUE(text.has_value());
    } else {
      EXPECT_FALSE(text.has_value());
      // The pipe and the folder fall through to EINVAL: both can be opened for reading and fail
      // the regular-file check.
      const int expected = name == "huge"          ? EFBIG
                           : name == "link"        ? ELOOP
                           : name == "other owner" ? EPERM
                                                   : EINVAL;
      EXPECT_EQ(error, expected) << std::strerror(error);
    }
  }
}

// openRegularFile opens with O_NONBLOCK and must clear it again before handing the descriptor
// over.
TEST_F(FilesTest, ADescriptorOfARegularFileBlocksAsUsual) {
  write(path("a"), "x");
  const UniqueFd fd = openRegularFile(path("a"));
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(FilesTest, ReplaceWritesAnOwnerOnlyFileAndLeavesNoTemporary) {
  replaceFile(path("marks.json"), "{}");
  EXPECT_EQ(mode(path("marks.json")), 0600u);
  // An existing file readable by others is replaced by an owner-only one.
  write(path("open.json"), "old");
  ::chmod(path("open.json").c_str(), 0644);
  replaceFile(path("open.json"), "new");
  EXPECT_EQ(mode(path("open.json")), 0600u);
  EXPECT_EQ(readFile(path("open.json"), 10), "new");
  // Two replacements, two names: both temporaries were renamed away.
  EXPECT_EQ(names(), (std::vector<std::string>{"marks.json", "open.json"}));
}

// The rename swaps the directory entry, so the link disappears and its target keeps its content.
TEST_F(FilesTest, ReplaceNeverWritesThroughALink) {
  write(path("target"), "kept");
  ASSERT_EQ(::symlink(path("target").c_str(), path("marks.json").c_str()), 0);
  replaceFile(path("marks.json"), "{}");
  EXPECT_EQ(readFile(path("target"), 10), "kept");
  EXPECT_EQ(readFile(path("marks.json"), 10), "{}");
}

TEST_F(FilesTest, AFailedReplaceLeavesTheFileAndNoTemporary) {
  write(path("marks.json"), "old");
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
  // A folder in the way of the rename.
  EXPECT_THROW(replaceFile(path("folder"), "{}"), FileError);
  // Here the temporary itself cannot be created, so the failure comes before there is anything to
  // remove; the case above fails at the rename, after the temporary was written.
  EXPECT_THROW(replaceFile(path("no/such/folder/x"), "{}"), FileError);
  EXPECT_EQ(names(), (std::vector<std::string>{"folder", "marks.json"}));
}

TEST_F(FilesTest, CreateMakesAnOwnerOnlyFileOnlyWhereNothingLies) {
  EXPECT_TRUE(createPrivateFile(path("settings.ini")));
  EXPECT_EQ(mode(path("settings.ini")), 0600u);
  // Content put in after the creation shows that the second call neither truncates nor replaces
  // the file.
  write(path("settings.ini"), "kept");
  EXPECT_FALSE(createPrivateFile(path("settings.ini")));
  EXPECT_EQ(readFile(path("settings.ini"), 10), "kept");
  // A dangling link is something: nothing is created where it points.
  ASSERT_EQ(::symlink(path("elsewhere").c_str(), path("dangling").c_str()), 0);
  EXPECT_FALSE(createPrivateFile(path("dangling")));
  EXPECT_FALSE(fs::exists(path("elsewhere")));
}

}  // namespace
}  // namespace quendrile::platform::files
