/*
 * Does the disk work for recordings with POSIX calls and std::filesystem, and turns most failures
 * into std::system_error. Entries are looked at with lstat, so a symbolic link is seen as a link
 * and not as its target. Session files are written and flushed here, and the caller renames them
 * into place. The audio chunks of a recording are gathered from nested folders and sorted by the
 * numbers in their paths, which gives the order the merge needs.
 */
#include "interface/state/recording/recording_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/storage/private_folders.h"
#include "platform/files/files.h"

namespace quendrile::ui::state {

namespace {

// The default reads errno at the call. Where another call may have overwritten it, as closedir
// after readdir, the caller passes the value it kept.
[[noreturn]] void fail(const std::string& what, int error = errno) {
  throw std::system_error(error, std::generic_category(), what);
}

// lstat of `path`; false when there is no such entry.
bool entryOf(const std::string& path, struct stat& info) {
  if (::lstat(path.c_str(), &info) == 0) return true;
  // ENOTDIR means that a part of the path before the last is no folder, so the entry cannot exist
  // either. Other errors throw and are not taken for absence.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  fail("lstat " + path);
}

// Owns one descriptor and closes it on each way out, also when a throw leaves the scope. Copying
// is off because two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool isChunkName(std::string_view name) {
  // The prefix has 6 characters and the suffix 4, so more than 10 asks for at least one between
  // them: "chunk-1.m4a" has 11.
  return name.size() > 10 && name.starts_with("chunk-") && name.ends_with(".m4a");
}

// The names of the entries in `folder`, "." and ".." left out.
std::vector<std::string> entryNames(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) fail("opendir " + folder);
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, and only errno tells them apart. It must
  // therefore be 0 before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  // Kept before closedir, which may change errno.
  const int error = errno;
  ::closedir(dir);
  if (error != 0) fail("readdir " + folder, error);
  return names;
}

// Walks the subfolders and adds the full paths of regular chunk files, in no fixed order. Links
// are not followed, and an entry that vanished since the listing is passed over.
void collectChunks(const std::string& folder, std::vector<std::string>& out) {
  for (const std::string& name : entryNames(folder)) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (!entryOf(path, info)) continue;
    if (S_ISDIR(info.st_mode)) {
      collectChunks(path, out);
    } else if (S_ISREG(info.st_mode) && isChunkName(name)) {
      out.push_back(path);
    }
  }
}

}  // namespace

RecordingFiles::~RecordingFiles() = default;

void RecordingFiles::createDirectories(const std::string& path) {
  // The helper answers with a text, empty on success, so there is no errno to pass on and a
  // general I/O error stands in.
  if (const std::string failure = storage::create_private_folders(path); !failure.empty()) {
    throw std::system_error(std::make_error_code(std::errc::io_error),
                            "cannot create " + path + ": " + failure);
  }
}

// Names of the direct subfolders, sorted because readdir promises no order. Links to folders are
// left out. A missing folder throws.
std::vector<std::string> RecordingFiles::listFolders(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) fail("opendir " + path);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // d_type says DT_LNK for a link; DT_UNKNOWN needs a look of our own.
    if (entry->d_type == DT_DIR) {
      names.emplace_back(name);
    } else if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISDIR(info.st_mode)) {
        names.emplace_back(name);
      }
    }
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) fail("readdir " + path, error);
  std::sort(names.begin(), names.end());
  return names;
}

// A link counts as existing even when its target is gone.
bool RecordingFiles::exists(const std::string& path) {
  struct stat info {};
  return entryOf(path, info);
}

bool RecordingFiles::isRegularFile(const std::string& path) {
  struct stat info {};
  return entryOf(path, info) && S_ISREG(info.st_mode);
}

// Reads at most maxSessionBytes; when readFile gives no text, the error is reported as a missing
// file.
std::string RecordingFiles::readSessionFile(const std::string& path) {
  std::optional<std::string> text = platform::files::readFile(path, maxSessionBytes);
  if (!text) fail("open " + path, ENOENT);
  return std::move(*text);
}

// Replaces the file's content and returns only after fsync, so the text has been flushed before
// persist renames the file.
void RecordingFiles::writeFlushed(const std::string& path, const std::string& text) {
  struct stat info {};
  // A link or folder in the way is removed first, since O_NOFOLLOW makes open fail on a link.
  // Removing a link leaves its target untouched.
  if (entryOf(path, info) && !S_ISREG(info.st_mode)) removeAll(path);
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) fail("open " + path);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // A single write may take only a part: of 10 bytes with 4 written, 6 are left for the next
    // turn. An interrupted call is repeated.
    const ssize_t written = ::write(fd.get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write " + path);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd.get()) != 0) fail("fsync " + path);
  // Closed by hand because the destructor cannot report an error; release keeps it from closing
  // the number again.
  if (::close(fd.release()) != 0) fail("close " + path);
}

void RecordingFiles::rename(const std::string& from, const std::string& to) {
  // The std:: is needed, as the plain name would find this method. An existing file at the target
  // is replaced.
  if (std::rename(from.c_str(), to.c_str()) != 0) fail("rename " + from);
}

void RecordingFiles::removeAll(const std::string& path) {
  std::error_code error;
  // A path that does not exist is no error.
  std::filesystem::remove_all(path, error);
  if (error) throw std::system_error(error, "remove " + path);
}

std::string RecordingFiles::resolvedPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) throw std::system_error(error, "resolve " + path);
  return resolved.string();
}

// Deletes leftover regular files with the staged prefix and the ".m4a" ending. A file that cannot
// be deleted is passed over, but a folder that cannot be read throws.
void RecordingFiles::removeStagedMerges(const std::string& folder) {
  for (const std::string& name : entryNames(folder)) {
    if (!name.starts_with(kStagedMergePrefix) || !name.ends_with(".m4a")) continue;
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (entryOf(path, info) && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  }
}

std::vector<std::string> RecordingFiles::chunkFiles(const std::string& folder) {
  std::vector<std::string> chunks;
  struct stat info {};
  // A recording without this folder has no chunks, which saveSteps reports as "no_audio".
  if (!entryOf(folder, info) || !S_ISDIR(info.st_mode)) return chunks;
  collectChunks(folder, chunks);
  std::sort(chunks.begin(), chunks.end(), compareCaptureOrder);
  return chunks;
}

// Orders paths with runs of digits compared as numbers, so "chunk-2" comes before "chunk-10",
// which plain text order would reverse. The same holds for numbers in folder names.
bool compareCaptureOrder(const std::string& left, const std::string& right) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < left.size() && j < right.size()) {
    if (digit(left[i]) && digit(right[j])) {
      std::size_t endI = i;
      std::size_t endJ = j;
      while (endI < left.size() && digit(left[endI])) ++endI;
      while (endJ < right.size() && digit(right[endJ])) ++endJ;
      // Leading zeros do not count; the longer run without them is the larger number.
      std::size_t startI = i;
      std::size_t startJ = j;
      while (startI + 1 < endI && left[startI] == '0') ++startI;
      while (startJ + 1 < endJ && right[startJ] == '0') ++startJ;
      const std::string_view a(left.data() + startI, endI - startI);
      const std::string_view b(right.data() + startJ, endJ - startJ);
      // Comparing lengths first avoids converting to an integer, so long numbers cannot overflow:
      // "007" becomes "7", which is shorter than "12" and thus smaller.
      if (a.size() != b.size()) return a.size() < b.size();
      if (a != b) return a < b;
      i = endI;
      j = endJ;
      continue;
    }
    if (left[i] != right[j])
      return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]);
    ++i;
    ++j;
  }
  // One path has run out: the one with less left comes first. Paths that differ only in leading
  // zeros, such as "1" and "01", have nothing left on both sides and count as equal.
  return left.size() - i < right.size() - j;
}

}  // namespace quendrile::ui::state
