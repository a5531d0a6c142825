// The installer against a scripted loopback server: a whole install leaves a ready, valid
// model with its receipt; every failure or cancel answers false, keeps nothing partial and
// touches nothing outside the revision folder.
#include "Quendrile/dictation/engines/qwen/qwen_model_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>

#include "Quendrile/dictation/engines/qwen/tests/qwen_network_support.h"
#include "Quendrile/dictation/engines/qwen/tests/qwen_test_support.h"
#include "interface/native/tests/loopback_model_server.h"
#include "platform/dispatch/qt_work_thread.h"

namespace quendrile::dictation {
namespace {

namespace fs = std::filesystem;
using native::testing::LoopbackModelServer;
using native::testing::ModelRoute;
using native::testing::modelRoute;
using testing::spin;
using testing::TestModel;

// What one install reported.
struct InstallRun {
  // Guards `progress`, which the callback fills while the test may be running on another thread.
  // The flags are atomic and need no lock.
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::atomic<bool> finished = false;
  std::atomic<bool> installed = false;
  // Starts as true, so the check in installOnce fails unless the done callback really stored
  // false.
  std::atomic<bool> installingWhenDone = true;
};

class Installer : private testing::QtApplication, public ::testing::Test {
 protected:
  // The constructor body runs after all members are built, so the model and the server are ready
  // for use here.
  Installer() { serveAll(); }

  void serveAll() {
    for (const auto& [name, content] : model.contents) {
      ModelRoute route = modelRoute(200, QByteArray::fromStdString(content));
      // Pieces of 32 KiB let a larger file arrive in several steps.
      route.chunkSize = 32 * 1024;
      server.route("/models/" + name, route);
    }
  }

  std::unique_ptr<QwenModelInstaller> make(QwenModelCatalog table, std::string base = {}) {
    QwenModelInstaller::Options options;
    // An empty `base` selects the loopback server, so a test that wants no address at all must
    // fill in its own options.
    options.baseUrl = base.empty() ? server.url("/models/") : base;
    // Bounds the tests with a stalled route: without a cancel, such an install fails after two
    // seconds without data.
    options.limits.stall = std::chrono::milliseconds(2'000);
    options.progressInterval = std::chrono::milliseconds(0);
    return std::make_unique<QwenModelInstaller>(std::move(table), network, options);
  }

  std::shared_ptr<InstallRun> start(QwenModelInstaller& installer) {
    // The callbacks share ownership of the run, so it stays alive even when a failed assertion
    // ends the test early. The installer is captured by reference and must outlive its callbacks.
    auto run = std::make_shared<InstallRun>();
    // True here means only that the install was accepted; whether it worked comes later through
    // the done callback.
    EXPECT_TRUE(installer.install(
        [run](std::int64_t received, std::int64_t total) {
          std::lock_guard lock(run->mutex);
          run->progress.emplace_back(received, total);
        },
        [run, &installer](bool installed) {
          // Sampled inside the callback: by the time done is called, the installer must no longer
          // count as installing.
          run->installingWhenDone = installer.isInstalling();
          run->installed = installed;
          // Set last, because waiting tests read the other results as soon as they see it.
          run->finished = true;
        }));
    return run;
  }

  bool installOnce(QwenModelInstaller& installer) {
    const auto run = start(installer);
    EXPECT_TRUE(spin([&] { return run->finished.load(); }));
    EXPECT_FALSE(run->installingWhenDone);
    return run->installed;
  }

  // Names in the revision folder (none when it does not exist).
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    // With an error code, a missing folder gives an empty range instead of an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(catalog.modelDirectory(), error)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before tests compare them.
    std::sort(names.begin(), names.end());
    return names;
  }
  bool anyPart() const {
    for (const auto& name : entries()) {
      if (name.ends_with(".part") || name.ends_with(".tmp")) return true;
    }
    return false;
  }

  testing::TemporaryHome home;
  TestModel model = TestModel::make();
  // Members are built in the order declared, so `home` and `model` must stay above this line,
  // which uses both.
  QwenModelCatalog catalog = model.catalog(home.path());
  std::shared_ptr<dispatch::QtWorkThread> network =
      std::make_shared<dispatch::QtWorkThread>("qwen-test-network");
  LoopbackModelServer server;
};

TEST_F(Installer, AWholeInstallIsReadyAndValidWithTheReceiptLast) {
  const auto installer = make(catalog);
  EXPECT_FALSE(installer->isInstalling());
  const auto run = start(*installer);
  // Checked with no waiting in between, so the state must be set before install returns.
  EXPECT_TRUE(installer->isInstalling()) << "installing from the moment it starts";
  ASSERT_TRUE(spin([&] { return run->finished.load(); }));
  EXPECT_TRUE(run->installed);
  EXPECT_FALSE(installer->isInstalling());

  EXPECT_TRUE(catalog.quickReady());
  EXPECT_TRUE(catalog.validate(catalog.modelDirectory()));
  // The exact list also proves that no partial file remains. The receipt stands last by its name;
  // this sorted list says nothing about the order of writing.
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"config.json", "generation_config.json", "model.safetensors",
                                      "quendrile-verified-revision.txt"}));
  for (const fs::path& folder :
       {home.path() / ".quendrile", catalog.modelsDirectory(),
        catalog.modelDirectory().parent_path(), catalog.modelDirectory()}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Each folder the install makes, from .quendrile down to the revision, is open to its owner
    // only.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }

  std::lock_guard lock(run->mutex);
  ASSERT_FALSE(run->progress.empty());
  std::int64_t previous = 0;
  for (const auto& [received, total] : run->progress) {
    // The received count covers the whole table and not a single file, so it must not fall back
    // when the next file begins.
    EXPECT_GE(received, previous);
    EXPECT_EQ(total, catalog.totalBytes());
    previous = received;
  }
  EXPECT_EQ(run->progress.back().first, catalog.totalBytes()) << "the end is reported";
}

TEST_F(Installer, NothingIsAskedForATableWithoutDigestsOrWithoutAnAddress) {
  auto files = model.files();
  // One missing digest out of three is enough to refuse the whole install before any request.
  files[2].sha256.clear();
  const auto incomplete =
      make(QwenModelCatalog(catalog.name(), catalog.revision(), files, home.path()));
  EXPECT_FALSE(installOnce(*incomplete));
  // Plain http to a host that is not loopback is refused as a base address.
  const auto insecure = make(catalog, "http://models.example/");
  EXPECT_FALSE(installOnce(*insecure));
  QwenModelInstaller::Options options;
  options.baseUrl.clear();
  QwenModelInstaller noAddress(catalog, network, options);
  // installOnce also expects install to return true, so a refusal of this kind arrives through the
  // done callback and not as a false return.
  EXPECT_FALSE(installOnce(noAddress));
  QwenModelInstaller standard(QwenModelCatalog::standard(), network, {});
  EXPECT_FALSE(standard.catalog().complete());

  // Leaves 50 ms for a stray request to show up before the server's list is read.
  spin([] { return false; }, 50);
  EXPECT_TRUE(server.requests().empty());
  // The refusal comes before any work on disk, so not even the topmost folder is made.
  EXPECT_FALSE(fs::exists(home.path() / ".quendrile"));
}

TEST_F(Installer, AFailingFileLeavesNothingBehind) {
  // Index 2 must be model.safetensors, since the bodies made from it are served under that path
  // below.
  const QByteArray weights = QByteArray::fromStdString(model.contents[2].second);
  QByteArray altered = weights;
  altered[100] = static_cast<char>(altered[100] ^ 1);
  ModelRoute stalled = modelRoute(200, weights);
  stalled.stallAfter = 1000;
  ModelRoute longer = modelRoute(200, weights + "x");
  // Without a length the extra byte cannot be refused by the headers and shows only while
  // counting.
  longer.declareLength = false;
  ModelRoute shorter = modelRoute(200, weights);
  // Just the last byte is missing, the smallest possible shortfall.
  shorter.closeAfter = weights.size() - 1;
  struct Case {
    const char* name;
    ModelRoute route;
  };
  const Case cases[] = {
      {"status 206", modelRoute(206, weights)},
      {"not found", modelRoute(404, "missing")},
      {"an altered byte", modelRoute(200, altered)},
      {"a body too long", longer},
      {"a body too short", shorter},
      {"a stall", stalled},
  };
  for (const Case& c : cases) {
    // The sound routes are restored first and one is then replaced; in the other order the bad
    // route would be overwritten.
    serveAll();
    server.route("/models/model.safetensors", c.route);
    const auto installer = make(catalog);
    EXPECT_FALSE(installOnce(*installer)) << c.name;
    // The test's home had no revision folder before, so the failed install has to take away the
    // one it made, along with the files already fetched. The folder above it stays.
    EXPECT_FALSE(fs::exists(catalog.modelDirectory())) << c.name << ": a folder it made goes";
    EXPECT_TRUE(fs::exists(catalog.modelDirectory().parent_path())) << c.name;
    EXPECT_FALSE(catalog.quickReady()) << c.name;
  }
}

TEST_F(Installer, ARepairKeepsSoundFilesAndAFailedRepairLeavesNoReceipt) {
  model.install(catalog);
  const fs::path weights = catalog.modelDirectory() / "model.safetensors";
  std::string bytes = testing::readFile(weights);
  // The changed bit keeps the size, so the copy still looks ready though its content is wrong.
  // Only a check of the digest finds it.
  bytes[7] ^= 0x10;
  testing::writeFile(weights, bytes);
  // A leftover from an earlier attempt; both the failed and the successful repair must end without
  // it.
  testing::writeFile(catalog.modelDirectory() / "config.json.part", "stale");
  EXPECT_TRUE(catalog.quickReady()) << "same sizes";

  ModelRoute broken = modelRoute(500, "");
  server.route("/models/model.safetensors", broken);
  EXPECT_FALSE(installOnce(*make(catalog)));
  EXPECT_TRUE(fs::exists(catalog.modelDirectory())) << "an older folder stays";
  // With the receipt removed before the repair begins, a failure midway cannot leave a folder that
  // claims to be complete.
  EXPECT_FALSE(catalog.quickReady()) << "the receipt went first";
  EXPECT_FALSE(anyPart());

  serveAll();
  // The server's list also holds the requests of the failed round, so only those after this count
  // belong to the second repair.
  const std::size_t before = server.requests().size();
  EXPECT_TRUE(installOnce(*make(catalog)));
  EXPECT_TRUE(catalog.validate(catalog.modelDirectory()));
  EXPECT_TRUE(catalog.quickReady());
  const std::vector<std::string> asked(server.requests().begin() + before, server.requests().end());
  EXPECT_EQ(asked, std::vector<std::string>{"/models/model.safetensors"})
      << "sound files are not fetched again";
  EXPECT_FALSE(anyPart());
}

TEST_F(Installer, APlantedLinkOrFifoIsNeverFollowed) {
  const fs::path elsewhere = home.path() / "elsewhere";
  fs::create_directories(elsewhere);
  testing::writeFile(elsewhere / "keep.bin", "k");
  const fs::path models = catalog.modelsDirectory();

  // Puts the link at each level of the path in turn, since a check of the last folder alone would
  // miss one higher up.
  for (const fs::path& link :
       {home.path() / ".quendrile", models, models / catalog.name(), catalog.modelDirectory()}) {
    // remove_all deletes a link itself and not the folder it leads to, so `elsewhere` survives
    // from one pass to the next.
    fs::remove_all(home.path() / ".quendrile");
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(elsewhere, link);
    EXPECT_FALSE(installOnce(*make(catalog))) << link;
    EXPECT_EQ(fs::directory_iterator(elsewhere)->path().filename(), "keep.bin") << link;
    // The one file placed there must still be the only entry, so the install made neither files
    // nor folders behind the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1)
        << link << ": nothing written through the link";
    EXPECT_FALSE(catalog.quickReady());
  }

  // A fifo and a link in place of files and partial files are replaced, never opened.
  fs::remove_all(home.path() / ".quendrile");
  fs::create_directories(catalog.modelDirectory());
  // Opening a fifo for writing can block until a reader comes, so an install that opened these two
  // instead of replacing them could hang.
  ASSERT_EQ(::mkfifo((catalog.modelDirectory() / "config.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((catalog.modelDirectory() / "model.safetensors.part").c_str(), 0600), 0);
  // Writing through this link would overwrite keep.bin outside the model folder; its content is
  // compared at the end.
  fs::create_symlink(elsewhere / "keep.bin", catalog.modelDirectory() / "generation_config.json");
  EXPECT_TRUE(installOnce(*make(catalog)));
  EXPECT_TRUE(catalog.validate(catalog.modelDirectory()));
  EXPECT_EQ(testing::readFile(elsewhere / "keep.bin"), "k");
}

TEST_F(Installer, ACancelMidFileAnswersFalseAndRemovalWaitsForTheInstall) {
  ModelRoute stalled = modelRoute(200, QByteArray::fromStdString(model.contents[2].second));
  stalled.stallAfter = 1000;
  server.route("/models/model.safetensors", stalled);
  const auto installer = make(catalog);
  const auto run = start(*installer);
  // The partial file is asked for its size only once it exists, as file_size throws for a missing
  // one. At 1000 bytes the server has stalled and the install is held midway.
  ASSERT_TRUE(spin([&] {
    return fs::exists(catalog.modelDirectory() / "model.safetensors.part") &&
           fs::file_size(catalog.modelDirectory() / "model.safetensors.part") == 1000;
  }));
  EXPECT_TRUE(installer->isInstalling());
  EXPECT_FALSE(fs::exists(catalog.modelDirectory() / std::string(QwenModelCatalog::receiptName)));
  // The refusal must also leave the files alone: config.json, already fetched, is checked right
  // after.
  EXPECT_FALSE(installer->remove()) << "no removal during an install";
  EXPECT_TRUE(fs::exists(catalog.modelDirectory() / "config.json"));
  // The empty callbacks are harmless only because a second install is turned down at once.
  EXPECT_FALSE(installer->install({}, {})) << "one install at a time";

  installer->cancel();
  // The wait of 1.5 seconds is shorter than the two-second stall limit set in make, so the test
  // does not allow for sitting out a whole stall.
  ASSERT_TRUE(spin([&] { return run->finished.load(); }, 1'500)) << "ended by the cancel";
  EXPECT_FALSE(run->installed);
  // config.json was complete by then, but the folder was made by this install, so the cancel takes
  // everything in it away.
  EXPECT_FALSE(fs::exists(catalog.modelDirectory()));

  // A cancel before the next install does not stop it.
  installer->cancel();
  // Replaces the stalled route, which would otherwise hold up the next install as well.
  serveAll();
  model.install(catalog);
  // Leaves sound files without a receipt, a state that is valid but not ready, for the install to
  // start from.
  fs::remove(catalog.modelDirectory() / std::string(QwenModelCatalog::receiptName));
  EXPECT_TRUE(installOnce(*installer));
  EXPECT_TRUE(installer->remove());
  EXPECT_FALSE(fs::exists(catalog.modelDirectory()));
  EXPECT_TRUE(fs::exists(catalog.modelDirectory().parent_path())) << "the model-name folder stays";
  // Removal is repeatable: a folder that is already gone counts as success.
  EXPECT_TRUE(installer->remove()) << "nothing left to remove";
}

TEST(ProgressPacer, AtMostOneReportPerInterval) {
  using std::chrono::milliseconds;
  ProgressPacer pacer(milliseconds(100));
  // The pacer is given the time as an argument, so the steps need no real waiting and any starting
  // point will do.
  const std::chrono::steady_clock::time_point start{};
  struct Step {
    int at;
    bool due;
  };
  // The first call is due at once. After that the interval runs from the last report: 99 is too
  // early and 100 is due. After the gap, 450 is due but 451 is not, so the intervals passed over
  // are not made up for.
  for (const Step& step : {Step{0, true}, Step{50, false}, Step{99, false}, Step{100, true},
                           Step{150, false}, Step{450, true}, Step{451, false}}) {
    EXPECT_EQ(pacer.due(start + milliseconds(step.at)), step.due) << step.at;
  }
}

}  // namespace
}  // namespace quendrile::dictation
