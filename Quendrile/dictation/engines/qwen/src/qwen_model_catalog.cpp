/*
 * Turns a fixed table of model files into answers about one folder on disk: where it is, how large
 * it should be and whether it holds what the table lists. There are two levels of check.
 * quickReady compares the receipt text and the type and size of the files, while validate hands
 * each file to verifyAt. The receipt is derived from the revision and a digest of the table, so a
 * folder installed from a different table stops being ready.
 */
#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Quendrile/dictation/engines/model_catalog.h"
#include "Quendrile/dictation/engines/qwen/src/model_folders.h"
#include "core/note/recording/sha256.h"

namespace quendrile::dictation {

namespace fs = std::filesystem;
using namespace qwen_files;

const std::vector<QwenModelFile>& QwenModelCatalog::pinnedFiles() {
  static const std::vector<QwenModelFile> files = {
      {"README.md", 1008, ""},
      {"chat_template.json", 1161, ""},
      {"config.json", 7187, ""},
      {"generation_config.json", 142, ""},
      {"merges.txt", 1671853, ""},
      {"model.safetensors", 708236945, ""},
      {"model.safetensors.index.json", 71814, ""},
      {"preprocessor_config.json", 330, ""},
      {"tokenizer_config.json", 12487, ""},
      {"vocab.json", 2776833, ""},
  };
  return files;
}

QwenModelCatalog QwenModelCatalog::standard() {
  return QwenModelCatalog(std::string(pinnedName), std::string(pinnedRevision), pinnedFiles());
}

QwenModelCatalog::QwenModelCatalog(std::string name, std::string revision, std::vector<File> files,
                                   fs::path home)
    : name_(std::move(name)),
      revision_(std::move(revision)),
      files_(std::move(files)),
      home_(std::move(home)) {}

std::int64_t QwenModelCatalog::totalBytes() const {
  std::int64_t total = 0;
  for (const File& file : files_) total += file.bytes;
  return total;
}

bool QwenModelCatalog::complete() const {
  // Name and revision become folder names under the models folder, so they must pass the same test
  // as the file names.
  if (files_.empty() || !isPlainName(name_) || !isPlainName(revision_)) return false;
  for (const File& file : files_) {
    if (!isPlainName(file.name) || file.bytes < 0 ||
        !note::local_recording::is_sha256_hex(file.sha256)) {
      return false;
    }
  }
  return true;
}

fs::path QwenModelCatalog::home() const {
  if (!home_.empty()) return home_;
  // The Whisper catalog's models folder is home/.quendrile/models.
  return ModelCatalog::directory().parent_path().parent_path();
}

fs::path QwenModelCatalog::modelsDirectory() const { return home() / ".quendrile" / "models"; }

fs::path QwenModelCatalog::modelDirectory() const { return modelsDirectory() / name_ / revision_; }

// Hashes one line per file, such as "config.json 7187 " and the file's digest, in table order.
// Changing, adding or reordering an entry therefore changes the receipt too.
std::string QwenModelCatalog::catalogDigest() const {
  std::string table;
  for (const File& file : files_) {
    table += file.name + " " + std::to_string(file.bytes) + " " + file.sha256 + "\n";
  }
  return note::local_recording::sha256_hex(table);
}

std::string QwenModelCatalog::receiptText() const {
  return revision_ + "\n" + catalogDigest() + "\n";
}

bool QwenModelCatalog::quickReady() const {
  if (!complete()) return false;
  const auto chain = openChain(home(), {".quendrile", "models", name_, revision_}, false);
  if (!chain) return false;

  const std::string expected = receiptText();
  std::int64_t size = -1;
  const Fd receipt = openRegular(chain.folder.get(), std::string(receiptName), size);
  if (!receipt || size != static_cast<std::int64_t>(expected.size())) return false;
  // One byte more than expected shows a receipt that grew since fstat.
  std::string content(expected.size() + 1, '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(receipt.get(), content.data() + got, content.size() - got);
    // An interrupted read is repeated. A read of zero is the end of the file, and the text so far
    // is then compared.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  content.resize(got);
  if (content != expected) return false;

  for (const File& file : files_) {
    struct stat info {};
    // The lookup is relative to the folder already opened, and a symbolic link is seen as a link
    // and refused. Only type and size are compared, which avoids reading the large weights.
    if (::fstatat(chain.folder.get(), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_size != file.bytes) {
      return false;
    }
  }
  return true;
}

bool QwenModelCatalog::validate(const fs::path& directory) const {
  fs::path folder = directory.lexically_normal();
  // "models/a/b/" has an empty last name, and its parent is "models/a/b".
  if (folder.filename().empty()) folder = folder.parent_path();  // a trailing separator
  // The folder must lie exactly two levels below the models folder: models/a/b passes, models/a
  // does not. Its own two names are opened below, not name_ and revision_.
  if (folder.parent_path().parent_path() != modelsDirectory().lexically_normal()) return false;
  const auto chain = openChain(home(),
                               {".quendrile", "models", folder.parent_path().filename().string(),
                                folder.filename().string()},
                               false);
  if (!chain || files_.empty()) return false;
  for (const File& file : files_) {
    if (!verifyAt(chain.folder.get(), file)) return false;
  }
  return true;
}

bool QwenModelCatalog::verify(const File& file, const fs::path& path) {
  // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from waiting on
  // a FIFO. Type and size then come from the open descriptor, not from a second path lookup.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return verifyOpened(fd.get(), info.st_size, file);
}

}  // namespace quendrile::dictation
