/*
 * Reads, replaces and creates small files through raw descriptors and reports failures as
 * FileError. Reads go through openRegularFile, which judges the opened descriptor rather than the
 * name; readFile then applies its bound to the reported size and again while reading. A
 * replacement is built whole in a temporary and published by a rename, so a reader of the path
 * finds the old content or the new, not a part.
 */
#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace quendrile::platform::files {

namespace {

// The default argument reads errno at each call; refusals decided here have no system error behind
// them and pass their own code.
[[noreturn]] void fail(const std::string& what, int error = errno) { throw FileError(error, what); }

// Eight random bytes in hexadecimal, for a temporary's name.
std::string randomSuffix() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    // Without random bytes, the process id mixed with a stack address has to do; O_EXCL still
    // refuses a name that is taken.
    bits = static_cast<std::uint64_t>(::getpid()) ^ reinterpret_cast<std::uintptr_t>(&bits);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// One write may take only part of the bytes, so the view shrinks by what was taken until nothing
// is left.
void writeAll(int fd, std::string_view bytes, const std::string& what) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail("write " + what);
    // A write of zero bytes sets no errno, and repeating it could loop without end.
    if (put == 0) fail("write " + what, EIO);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

UniqueFd openRegularFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) fail("open " + path);
  struct stat status {};
  // Asks the descriptor, not the path: an entry swapped in after the open cannot change what is
  // checked and read.
  if (::fstat(fd.get(), &status) != 0) fail("fstat " + path);
  if (!S_ISREG(status.st_mode)) fail(path + " is not a regular file", EINVAL);
  if (status.st_uid != ::geteuid()) fail(path + " belongs to another user", EPERM);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) fail("fcntl " + path);
  return fd;
}

std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes) {
  UniqueFd fd;
  try {
    fd = openRegularFile(path);
  } catch (const FileError& error) {
    // A missing folder on the way also gives ENOENT and reads as absent; a dangling link gives
    // ELOOP and is thrown on.
    if (error.code().value() == ENOENT) return std::nullopt;
    throw;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) fail("fstat " + path);
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) fail(path + " is too large", EFBIG);
  // One byte more than the bound tells a file that grew since fstat.
  std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
  // With 7 bytes and a bound of 7 the buffer holds 8: one read fills 7, the next finds the end,
  // and the text is cut back to 7.
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (text.size() > maxBytes) fail(path + " is too large", EFBIG);
      // A file of 7 bytes that grows under a bound of 10 moves the buffer from 8 to 11; filling
      // all 11 proves the excess.
      text.resize(std::min(maxBytes + 1, text.size() * 2));
    }
    const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("read " + path);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > maxBytes) fail(path + " is too large", EFBIG);
  text.resize(filled);
  return text;
}

void replaceFile(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary shares the folder because a rename cannot cross file systems.
  const std::string temporary = folder + "." + name + "." + randomSuffix() + ".tmp";
  UniqueFd fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) fail("create " + temporary);
  try {
    // The mode given to open is narrowed by the umask only: 0600 stays 0600.
    writeAll(fd.get(), bytes, temporary);
    // Synced before the rename, so that the final name does not reach the disk ahead of its
    // content.
    if (::fsync(fd.get()) != 0) fail("fsync " + temporary);
    // release() gives up ownership first, so the handler's reset() cannot close the same number
    // twice.
    if (::close(fd.release()) != 0) fail("close " + temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail("rename " + temporary);
  } catch (...) {
    fd.reset();
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename reaches the disk with the folder; a failure here costs only durability.
  UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) ::fsync(directory.get());
}

bool createPrivateFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd) return true;
  // O_EXCL makes the check and the creation one step, so of two racing callers only one gets true.
  if (errno == EEXIST) return false;
  fail("create " + path);
}

}  // namespace quendrile::platform::files
