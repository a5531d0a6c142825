// The file side of the recordings folder: folders, the session file's flushed write and
// rename, the strict session-file read, listing without following links, chunk collection,
// leftovers of killed merges and removal. Failures throw std::system_error with the system's code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quendrile::ui::state {

// The POSIX implementation is the real one; tests derive from it to fail single steps.
class RecordingFiles {
 public:
  // The largest session file read.
  static constexpr std::size_t maxSessionBytes = 64 * 1024;
  // How the native merge names the file it builds beside its target before the rename.
  static constexpr const char* kStagedMergePrefix = ".quendrile-merge-";

  virtual ~RecordingFiles();

  // Creates the folder with every missing parent (owner-only, like the data folder).
  virtual void createDirectories(const std::string& path);
  // The names of the folders directly inside `path`, sorted; links and other entries are
  // left out.
  virtual std::vector<std::string> listFolders(const std::string& path);
  // Whether anything (a file, a folder, a link) has this name; a failure other than "no such
  // entry" throws.
  virtual bool exists(const std::string& path);
  // Whether `path` itself (not a link's target) is a regular file; false when absent.
  virtual bool isRegularFile(const std::string& path);
  // A session file's text, read through platform/files: reached without a link, a regular file
  // of this user of at most maxSessionBytes; anything else throws.
  virtual std::string readSessionFile(const std::string& path);
  // Writes `text` to `path`, replacing a regular file there and removing anything else of that
  // name first (a link or folder is never written through), then flushes it to the disk.
  virtual void writeFlushed(const std::string& path, const std::string& text);
  virtual void rename(const std::string& from, const std::string& to);
  // Removes the entry and, for a folder, everything in it; links are removed, not followed.
  virtual void removeAll(const std::string& path);
  // The path with every symbolic link resolved (absolute, no "." or ".."); an entry that does
  // not exist throws.
  virtual std::string resolvedPath(const std::string& path);
  // Removes the staged files of merges that were killed before their rename (regular files
  // named kStagedMergePrefix ... ".m4a" directly in `folder`); links and other entries stay.
  virtual void removeStagedMerges(const std::string& folder);
  // Every regular file at any depth under `folder` whose name is "chunk-" ... ".m4a", in
  // capture order (compareCaptureOrder); links are not followed; none when `folder` is absent.
  virtual std::vector<std::string> chunkFiles(const std::string& folder);
};

// Paths compared with every run of digits taken as one number, the rest character by
// character: "000002/chunk-999.m4a" comes before "000002/chunk-1000.m4a".
bool compareCaptureOrder(const std::string& left, const std::string& right);

}  // namespace quendrile::ui::state
