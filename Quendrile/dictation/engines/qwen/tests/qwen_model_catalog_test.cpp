// The Qwen catalog's receipt and its two checks over installed copies, sound and damaged.
#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "Quendrile/dictation/engines/qwen/tests/qwen_test_support.h"

namespace quendrile::dictation {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TestModel;
using testing::writeFile;

TEST(QwenModelCatalog, ThePinnedTableHasTheTenFilesButNoDigests) {
  // The built-in table knows names and sizes but lacks digests, so it counts as incomplete, and
  // code that needs a verified model cannot use it as it stands.
  const QwenModelCatalog catalog = QwenModelCatalog::standard();
  EXPECT_EQ(catalog.name(), "qwen3-asr-0.6b-4bit");
  EXPECT_EQ(catalog.revision(), "313d850181767edf09f00a9c289becca70e58cd0");
  ASSERT_EQ(catalog.files().size(), 10u);
  EXPECT_EQ(catalog.files().front().name, "README.md");
  EXPECT_EQ(catalog.files()[5].name, "model.safetensors");
  EXPECT_EQ(catalog.totalBytes(), 712779760);
  EXPECT_FALSE(catalog.complete()) << "the digests cannot be had here";
  // The folder sits exactly two levels below the models folder, name first and revision second.
  // validate relies on that depth.
  EXPECT_EQ(catalog.modelDirectory(), catalog.home() / ".quendrile" / "models" /
                                          "qwen3-asr-0.6b-4bit" /
                                          "313d850181767edf09f00a9c289becca70e58cd0");
}

TEST(QwenModelCatalog, TheReceiptNamesTheRevisionAndTheDigestOfTheTable) {
  const TestModel model = TestModel::make();
  // The home need not exist: the digest and the receipt text are computed from the table alone.
  const QwenModelCatalog catalog = model.catalog("/nowhere");
  std::string table;
  for (const auto& file : catalog.files()) {
    // The digest covers one line per file in table order: name, size and digest, split by single
    // spaces and ended by a line feed. Changing the order or the format changes the digest, so
    // receipts already written would no longer match.
    table += file.name + " " + std::to_string(file.bytes) + " " + file.sha256 + "\n";
  }
  EXPECT_EQ(catalog.catalogDigest(), note::local_recording::sha256_hex(table));
  EXPECT_EQ(catalog.receiptText(), catalog.revision() + "\n" + catalog.catalogDigest() + "\n");

  auto changed = catalog.files();
  // One byte more in a single size is enough, so a receipt cannot carry over to a table that
  // differs only there.
  changed[1].bytes += 1;
  EXPECT_NE(QwenModelCatalog("test-model", catalog.revision(), changed, "/nowhere").catalogDigest(),
            catalog.catalogDigest())
      << "another table, another receipt";
}

// One installed copy, then one change to it, then both checks.
TEST(QwenModelCatalog, ChecksOfInstalledCopies) {
  const TestModel model = TestModel::make();
  struct Case {
    const char* name;
    std::function<void(const QwenModelCatalog&, const fs::path& home)> damage;
    // The two answers are independent. quickReady depends on the receipt and the file sizes but
    // does not notice altered content; valid depends on the content but not on the receipt. An
    // altered byte gives true and false, a missing receipt false and true.
    bool quickReady;
    bool valid;
  };
  const auto receipt = [](const QwenModelCatalog& c) {
    return c.modelDirectory() / std::string(QwenModelCatalog::receiptName);
  };
  // Moves a folder of the chain aside and puts a link to it in its place: the copy behind
  // the link is sound.
  const auto linkInPlaceOf = [](const fs::path& folder) {
    // For "models" the folder becomes "real-models" and the old name a link to it. The files can
    // still be reached by the same path, so a refusal can only come from the link itself.
    const fs::path real = folder.parent_path() / ("real-" + folder.filename().string());
    fs::rename(folder, real);
    fs::create_directory_symlink(real, folder);
  };
  // The sparse receipt below grows to 2^34 bytes, 16 GiB, without taking that space on disk; the
  // quick check has to turn it down all the same.
  const Case cases[] = {
      {"a sound copy", [](auto&, auto&) {}, true, true},
      {"extra files are ignored",
       [](const QwenModelCatalog& c, auto&) {
         writeFile(c.modelDirectory() / "notes.txt", "extra");
         fs::create_directory(c.modelDirectory() / "more");
       },
       true, true},
      {"receipt without its last line feed",
       [&](const QwenModelCatalog& c, auto&) {
         // The receipt has to match to the byte: one line feed too few or too many makes the copy
         // not ready, though the model itself stays valid.
         std::string text = c.receiptText();
         text.pop_back();
         writeFile(receipt(c), text);
       },
       false, true},
      {"receipt with an extra line feed",
       [&](const QwenModelCatalog& c, auto&) { writeFile(receipt(c), c.receiptText() + "\n"); },
       false, true},
      {"receipt of another revision",
       [&](const QwenModelCatalog& c, auto&) {
         // The second line is the right one, so this case shows that the revision on the first
         // line is compared as well.
         writeFile(receipt(c),
                   "313d850181767edf09f00a9c289becca70e58cd0\n" + c.catalogDigest() + "\n");
       },
       false, true},
      {"no receipt", [&](const QwenModelCatalog& c, auto&) { fs::remove(receipt(c)); }, false,
       true},
      {"receipt is a link to a sound receipt",
       [&](const QwenModelCatalog& c, auto&) {
         // The link is relative and leads to the exact receipt text, so reading through it would
         // succeed; it is refused for being a link.
         fs::rename(receipt(c), c.modelDirectory() / "elsewhere.txt");
         fs::create_symlink("elsewhere.txt", receipt(c));
       },
       false, true},
      {"receipt is a fifo",
       [&](const QwenModelCatalog& c, auto&) {
         // Opening a fifo for reading normally blocks until a writer comes, so a check that simply
         // opened the receipt would hang here.
         fs::remove(receipt(c));
         ASSERT_EQ(::mkfifo(receipt(c).c_str(), 0600), 0);
       },
       false, true},
      {"receipt is a huge sparse file",
       [&](const QwenModelCatalog& c, auto&) { fs::resize_file(receipt(c), 1LL << 34); }, false,
       true},
      {"one altered byte of the right size",
       [](const QwenModelCatalog& c, auto&) {
         const fs::path weights = c.modelDirectory() / "model.safetensors";
         std::string bytes = readFile(weights);
         // Flipping the lowest bit of the middle byte keeps the size, which is why the quick check
         // still says ready and only the digest shows the damage.
         bytes[bytes.size() / 2] ^= 0x01;
         writeFile(weights, bytes);
       },
       true, false},
      {"a zero-length generation_config.json",
       [](const QwenModelCatalog& c, auto&) {
         writeFile(c.modelDirectory() / "generation_config.json", "");
       },
       false, false},
      {"a missing file",
       [](const QwenModelCatalog& c, auto&) { fs::remove(c.modelDirectory() / "config.json"); },
       false, false},
      {"a folder in place of a file",
       [](const QwenModelCatalog& c, auto&) {
         // The file has to go first, because a folder cannot be created under a name already in
         // use.
         fs::remove(c.modelDirectory() / "config.json");
         fs::create_directory(c.modelDirectory() / "config.json");
       },
       false, false},
      {"a link in place of a file",
       [](const QwenModelCatalog& c, auto&) {
         const fs::path file = c.modelDirectory() / "config.json";
         // The content behind the link is sound and its size right, so both checks must look at
         // the entry itself and not at what it leads to.
         fs::rename(file, c.modelDirectory() / "config.real");
         fs::create_symlink("config.real", file);
       },
       false, false},
      {"a link in place of .quendrile",
       [&](auto&, const fs::path& home) { linkInPlaceOf(home / ".quendrile"); }, false, false},
      {"a link in place of models",
       [&](auto&, const fs::path& home) { linkInPlaceOf(home / ".quendrile" / "models"); }, false,
       false},
      {"a link in place of the model-name folder",
       [&](const QwenModelCatalog& c, auto&) { linkInPlaceOf(c.modelDirectory().parent_path()); },
       false, false},
      {"a link in place of the revision folder",
       [&](const QwenModelCatalog& c, auto&) { linkInPlaceOf(c.modelDirectory()); }, false, false},
      {"a file in place of models",
       [](auto&, const fs::path& home) {
         // This removes the installed copy too; an empty regular file then stands where the path
         // needs a folder.
         fs::remove_all(home / ".quendrile" / "models");
         writeFile(home / ".quendrile" / "models", "");
       },
       false, false},
  };
  for (const Case& c : cases) {
    // A new home for each case keeps the damage of one from reaching the next.
    testing::TemporaryHome home;
    const QwenModelCatalog catalog = model.catalog(home.path());
    model.install(catalog);
    c.damage(catalog, home.path());
    EXPECT_EQ(catalog.quickReady(), c.quickReady) << c.name;
    EXPECT_EQ(catalog.validate(catalog.modelDirectory()), c.valid) << c.name;
  }
}

TEST(QwenModelCatalog, AnIncompleteTableNeverVerifies) {
  testing::TemporaryHome home;
  const TestModel model = TestModel::make();
  auto files = model.files();
  // One missing digest makes the whole table incomplete, even though the other entries still have
  // theirs.
  files[0].sha256.clear();
  const QwenModelCatalog catalog("test-model", "0123456789abcdef0123456789abcdef01234567", files,
                                 home.path());
  model.install(catalog);
  EXPECT_FALSE(catalog.complete());
  EXPECT_FALSE(catalog.quickReady());
  EXPECT_FALSE(catalog.validate(catalog.modelDirectory()));
  // verify judges a single file, so the entry without a digest fails while its neighbour in the
  // same table passes.
  EXPECT_FALSE(QwenModelCatalog::verify(files[0], catalog.modelDirectory() / files[0].name));
  EXPECT_TRUE(QwenModelCatalog::verify(files[1], catalog.modelDirectory() / files[1].name));
}

TEST(QwenModelCatalog, ValidateTakesOnlyFoldersTwoBelowTheModelsFolder) {
  testing::TemporaryHome home;
  const TestModel model = TestModel::make();
  const QwenModelCatalog catalog = model.catalog(home.path());
  model.install(catalog);
  // The added parts spell the same folder differently, and that must not matter.
  EXPECT_TRUE(catalog.validate(catalog.modelDirectory() / "." / ""));
  fs::create_directories(home.path() / "copy");
  // The copy holds the same sound files, so it is refused for its place alone. The next check
  // fails for depth: "test-model" is only one level below the models folder.
  fs::copy(catalog.modelDirectory(), home.path() / "copy");
  EXPECT_FALSE(catalog.validate(home.path() / "copy"));
  EXPECT_FALSE(catalog.validate(catalog.modelsDirectory() / "test-model"));
}

}  // namespace
}  // namespace quendrile::dictation
