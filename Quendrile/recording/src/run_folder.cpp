/*
 * Creates private folders and files and writes them so that they last through a crash. File names
 * are resolved against an open folder descriptor, so renaming the folder between calls does not
 * lead them elsewhere. Failures are thrown as std::system_error.
 */
#include "Quendrile/recording/run_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/storage/private_folders.h"

namespace quendrile::recording::run_folder {
namespace {

using platform::media::UniqueFd;

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

UniqueFd open(const std::filesystem::path& folder) {
  if (const std::string failure = storage::create_private_folders(folder.lexically_normal());
      !failure.empty()) {
    // The helper reports text and not an errno, so a general I/O code stands in.
    throw std::system_error(std::make_error_code(std::errc::io_error),
                            folder.string() + ": " + failure);
  }
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) fail(folder.string());
  return fd;
}

UniqueFd createFile(int folder, const std::string& name, int access) {
  UniqueFd fd(
      ::openat(folder, name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) fail(name);
  return fd;
}

void writeAll(int fd, const void* bytes, std::size_t size, const std::string& what) {
  const auto* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t put = ::write(fd, at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail(what);
    // write may take fewer bytes than asked; the loop goes on with the rest.
    at += put;
    size -= static_cast<std::size_t>(put);
  }
}

void sync(int folder) {
  if (::fsync(folder) != 0) fail("folder sync");
}

void replaceFile(int folder, const std::string& name, std::string_view content) {
  const std::string temporary = "." + name + ".tmp";
  UniqueFd fd = createFile(folder, temporary, O_WRONLY);
  try {
    writeAll(fd.get(), content.data(), content.size(), temporary);
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // incomplete data. The folder sync at the end makes the rename itself last.
    if (::fdatasync(fd.get()) != 0) fail(temporary);
    fd.reset();
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) fail(name);
  } catch (...) {
    fd.reset();
    ::unlinkat(folder, temporary.c_str(), 0);
    throw;
  }
  sync(folder);
}

}  // namespace quendrile::recording::run_folder
