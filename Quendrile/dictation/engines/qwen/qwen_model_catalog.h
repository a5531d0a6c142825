// The pinned Qwen speech model: its table of files (name, exact size, SHA-256), where the
// files live under the home folder, the receipt an install leaves, and the two checks that an
// installed copy is complete (`quickReady`) and untouched (`validate`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::dictation {

struct QwenModelFile {
  std::string name;    // a plain file name inside the revision folder
  std::int64_t bytes;  // the exact size
  std::string sha256;  // 64 lower-case hexadecimal digits; empty when not known
  friend bool operator==(const QwenModelFile&, const QwenModelFile&) = default;
};

// A value: a pin table (model name, revision, files) and the home folder it is installed
// under. Every check reads the file system afresh and answers false on any failure; no check
// follows a symbolic link or opens anything but a regular file.
class QwenModelCatalog {
 public:
  using File = QwenModelFile;

  static constexpr std::string_view pinnedName = "qwen3-asr-0.6b-4bit";
  static constexpr std::string_view pinnedRevision = "313d850181767edf09f00a9c289becca70e58cd0";
  static constexpr std::string_view receiptName = "quendrile-verified-revision.txt";

  // The ten files of the pinned revision with their sizes. Their digests are not known to
  // this build, so the table is incomplete and nothing of it ever verifies (see README).
  static const std::vector<File>& pinnedFiles();
  // The pinned table under the current user's home folder.
  static QwenModelCatalog standard();

  // `home` empty: the current user's home folder, looked up on every use.
  QwenModelCatalog(std::string name, std::string revision, std::vector<File> files,
                   std::filesystem::path home = {});

  const std::string& name() const { return name_; }
  const std::string& revision() const { return revision_; }
  const std::vector<File>& files() const { return files_; }
  std::int64_t totalBytes() const;
  // Every entry has a plain name and a digest of 64 lower-case hexadecimal digits.
  bool complete() const;

  std::filesystem::path home() const;
  // home/.quendrile/models
  std::filesystem::path modelsDirectory() const;
  // home/.quendrile/models/<name>/<revision>
  std::filesystem::path modelDirectory() const;

  // SHA-256 of the table written as one "name bytes sha256" line per file, in table order.
  std::string catalogDigest() const;
  // revision, line feed, catalog digest, line feed.
  std::string receiptText() const;

  // The folder chain holds, the receipt is exactly `receiptText`, and every file is a regular
  // file of its size. Reads no more than the receipt's length plus one byte; never blocks on
  // a fifo. False for an incomplete table.
  bool quickReady() const;
  // The folder chain holds for `directory` (which must be <models>/<x>/<y>) and every file
  // verifies. The receipt is not consulted.
  bool validate(const std::filesystem::path& directory) const;
  // The path is a regular file (not a link) of the entry's size and digest.
  static bool verify(const File& file, const std::filesystem::path& path);

 private:
  std::string name_;
  std::string revision_;
  std::vector<File> files_;
  std::filesystem::path home_;
};

}  // namespace quendrile::dictation
