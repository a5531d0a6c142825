/*
 * Checks where the model catalog looks for the speech model and what it reports about it. The
 * fixture points HOME at a scratch folder and offers a second one as the installed data folder, so
 * a test decides which copies exist by creating small files. Together the tests fix the search
 * order: the installed folder's models subfolder, then the installed folder itself, then the
 * models folder under HOME.
 */
#include "Quendrile/dictation/engines/model_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Quendrile/dictation/engines/tests/fixtures.h"

namespace quendrile::dictation {
namespace {

namespace fs = std::filesystem;

class ModelCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart; a folder left by an earlier
    // process with the same id is cleared first.
    root = fixtures::folder() / ("catalog-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    fs::create_directories(root / "share");
    // Stays empty when HOME was not set, so that TearDown can remove the variable instead of
    // leaving it set to an empty string.
    if (const char* home = std::getenv("HOME")) savedHome = home;
    setenv("HOME", (root / "home").c_str(), 1);
    share = root / "share";
  }
  void TearDown() override {
    if (savedHome) {
      setenv("HOME", savedHome->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    fs::remove_all(root);
  }
  static void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "model";
  }

  fs::path root;
  fs::path share;  // the installed data folder the tests hand to the catalog
  std::optional<std::string> savedHome;
  const std::string file = "ggml-large-v3-turbo-q5_0.bin";
};

TEST_F(ModelCatalogTest, OneModelUnderEveryName) {
  const ModelCatalog::Model expected{file, true, 547};
  EXPECT_EQ(ModelCatalog::bundled, expected);
  EXPECT_EQ(ModelCatalog::large, expected);
  // The name does not select anything: an empty or unknown one gives the same model.
  for (const char* name : {"", "large", "tiny", "anything"}) {
    EXPECT_EQ(ModelCatalog::model(name), expected) << name;
  }
}

TEST_F(ModelCatalogTest, HomeFolderWithoutInstalledCopy) {
  const fs::path home = root / "home" / ".quendrile" / "models";
  EXPECT_EQ(ModelCatalog::directory(), home);
  EXPECT_FALSE(fs::exists(home));  // named, never created
  // path() names the home location even while no file is there; isPresent() is what tells the two
  // states apart.
  EXPECT_EQ(ModelCatalog::path({}, share), home / file);
  EXPECT_FALSE(ModelCatalog::isPresent({}, share));
  EXPECT_FALSE(ModelCatalog::isBundled({}, share));
  EXPECT_EQ(ModelCatalog::bundledPath({}, share), std::nullopt);

  // The same questions after the file appears: presence follows the disk, yet a copy under HOME
  // does not count as bundled.
  touch(home / file);
  EXPECT_EQ(ModelCatalog::path("large", share), home / file);
  EXPECT_TRUE(ModelCatalog::isPresent({}, share));
  EXPECT_FALSE(ModelCatalog::isBundled({}, share));
}

TEST_F(ModelCatalogTest, InstalledCopyWins) {
  // Copies are added from the lowest priority to the highest, so each check shows the newer one
  // winning over those still in place.
  touch(root / "home" / ".quendrile" / "models" / file);
  touch(root / "share" / file);
  EXPECT_EQ(ModelCatalog::path({}, share), root / "share" / file);
  touch(root / "share" / "models" / file);  // the models subfolder comes first
  EXPECT_EQ(ModelCatalog::path({}, share), root / "share" / "models" / file);
  EXPECT_EQ(ModelCatalog::bundledPath({}, share), root / "share" / "models" / file);
  EXPECT_TRUE(ModelCatalog::isBundled({}, share));
  EXPECT_TRUE(ModelCatalog::isPresent({}, share));
}

TEST_F(ModelCatalogTest, EmptyFileCountsAsPresent) {
  const fs::path model = root / "home" / ".quendrile" / "models" / file;
  fs::create_directories(model.parent_path());
  // Creates a file of zero bytes. The braces matter: with parentheses this would declare a
  // variable called `model`.
  std::ofstream{model};
  EXPECT_TRUE(ModelCatalog::isPresent({}, share));
}

TEST_F(ModelCatalogTest, DefaultResourcesBesideTheExecutable) {
  // The link leads to the running test program, so for /x/bin/test the expected folder is
  // /x/share/quendrile.
  fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(ModelCatalog::resourcesFolder(),
            exe.parent_path().parent_path() / "share" / "quendrile");
}

TEST_F(ModelCatalogTest, DownloadAddress) {
  const std::string url = ModelCatalog::downloadURL("whatever");
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  // 13 is the length of "resolve/main/", so the substring is exactly the tail made of that and the
  // file name.
  EXPECT_EQ(url.substr(url.size() - file.size() - 13), "resolve/main/" + file);
}

}  // namespace
}  // namespace quendrile::dictation
