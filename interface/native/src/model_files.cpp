/*
 * Writes one file at a time through the descriptor fd_, which is -1 when nothing is open. The
 * expected order is open, append as often as needed, then close; abandon drops the descriptor
 * without syncing. Failures are thrown as std::system_error, except in abandon and removeQuietly,
 * which report nothing.
 */
#include "interface/native/model_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/storage/private_folders.h"

namespace quendrile::native {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

ModelFiles::~ModelFiles() { abandon(); }

void ModelFiles::createDirectories(const std::string& path) {
  // Missing folders are made readable by the user only, like the database's.
  if (const std::string failure = storage::create_private_folders(path); !failure.empty()) {
    throw std::system_error(std::make_error_code(std::errc::io_error),
                            "cannot create " + path + ": " + failure);
  }
}

void ModelFiles::open(const std::string& path) {
  abandon();
  // An existing file is emptied, a symbolic link as the last part of the path is refused, and a
  // new file is accessible to its owner only.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) fail("open " + path);
}

void ModelFiles::append(const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take fewer bytes than asked, so the loop moves on by what was written. An
    // interrupted call is repeated.
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void ModelFiles::close() {
  const int fd = fd_;
  // Cleared first, so that a later abandon() cannot close the same number again after a failure
  // here.
  fd_ = -1;
  if (::fsync(fd) != 0) {
    // Saved because the close that follows may overwrite errno.
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "fsync");
  }
  if (::close(fd) != 0) fail("close");
}

void ModelFiles::abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::int64_t ModelFiles::size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) fail("stat " + path);
  return static_cast<std::int64_t>(info.st_size);
}

void ModelFiles::rename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) fail("rename " + from);
}

void ModelFiles::removeQuietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

}  // namespace quendrile::native
