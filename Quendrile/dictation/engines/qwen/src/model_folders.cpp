/*
 * Walks, checks and deletes model folders through open descriptors, so each step acts on the
 * folder already opened and not on a path looked up again. openChain() yields the folder that the
 * other functions take, openRegular() and verifyOpened() together make up verifyAt(), and
 * removeTree() and removeInside() call each other down a tree. Failures come back as an invalid
 * descriptor or false.
 */
#include "Quendrile/dictation/engines/qwen/src/model_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/note/recording/sha256.h"
#include "core/storage/private_folders.h"

namespace quendrile::dictation::qwen_files {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak; the self-check keeps that from
    // closing the one being moved.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool isPlainName(std::string_view name) {
  // A NUL is refused because c_str() would end there, and the system would open a shorter name
  // than the one checked.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Chain openChain(const std::filesystem::path& home, const std::vector<std::string>& steps,
                bool create) {
  Chain chain;
  // Opened without O_NOFOLLOW: the home folder itself may be a link, the steps below it may not.
  Fd folder(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    chain.missing = errno == ENOENT;
    return chain;
  }
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  for (const std::string& step : steps) {
    if (!isPlainName(step)) return chain;
    chain.createdLast = false;
    Fd next(::openat(folder.get(), step.c_str(), kFlags));
    if (!next && errno == ENOENT && create) {
      if (::mkdirat(folder.get(), step.c_str(), storage::kPrivateFolderMode) == 0) {
        chain.createdLast = true;
      } else if (errno != EEXIST) {
        // EEXIST means someone else made the folder in between; it is opened below under the same
        // checks, and createdLast stays false.
        return chain;
      }
      next = Fd(::openat(folder.get(), step.c_str(), kFlags));
    }
    // A link fails with ELOOP, anything but a directory with ENOTDIR.
    if (!next) {
      // The chain counts as failed because its folder stays invalid, even though parent may
      // already be set from an earlier step.
      chain.missing = errno == ENOENT;
      chain.createdLast = false;
      return chain;
    }
    // Order matters: parent must take the old folder before the next one replaces and closes it.
    // For steps a, b this ends with parent a and folder b.
    chain.parent = std::move(folder);
    folder = std::move(next);
  }
  chain.folder = std::move(folder);
  return chain;
}

Fd openRegular(int folder, const std::string& name, std::int64_t& size) {
  if (!isPlainName(name)) return {};
  Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return {};
  struct stat info {};
  // Asks the opened descriptor, not the name, so the type and size belong to the file that will be
  // read.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  size = info.st_size;
  return fd;
}

bool verifyOpened(int fd, std::int64_t size, const QwenModelFile& file) {
  // The cheap size comparison comes first and spares hashing a file that can't match.
  if (size != file.bytes || !note::local_recording::is_sha256_hex(file.sha256)) return false;
  // Regular files ignore O_NONBLOCK; reads wait for the disk as usual.
  try {
    return note::local_recording::sha256_hex_of_descriptor(fd) == file.sha256;
  } catch (const std::system_error&) {
    return false;  // a file that cannot be read does not verify
  }
}

bool verifyAt(int folder, const QwenModelFile& file) {
  std::int64_t size = -1;
  const Fd fd = openRegular(folder, file.name, size);
  return fd && verifyOpened(fd.get(), size, file);
}

namespace {

bool removeInside(int folder) {
  // closedir() closes the descriptor it was given, so it gets a duplicate and the caller's stays
  // open.
  const int listed = ::dup(folder);
  if (listed < 0) return false;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return false;
  }
  ::rewinddir(dir);
  // Names are gathered before anything is deleted, since removing entries during readdir() may
  // upset the listing.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  bool removed = true;
  // removeTree() stands before the && so that one failure doesn't keep the remaining entries from
  // being removed.
  for (const std::string& name : names) removed = removeTree(folder, name) && removed;
  return removed;
}

}  // namespace

bool removeTree(int folder, const std::string& name) {
  if (!isPlainName(name)) return false;
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
  // O_NOFOLLOW again, in case the folder was swapped for a link after the check above.
  const Fd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!inner || !removeInside(inner.get())) return false;
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace quendrile::dictation::qwen_files
