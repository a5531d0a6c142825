/*
 * Keeps access to recordings inside one root folder. Text naming a recording is first resolved to
 * an absolute path and accepted if it lies below the root. Opening then walks the relative path
 * again from a descriptor of the root, and the kernel refuses symbolic links and steps that leave
 * it. The second check is needed because folders can change between locating and opening.
 */
#include "Quendrile/app/recording_paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace quendrile::app {

namespace fs = std::filesystem;

namespace {

int openat2Call(int directory, const char* path, std::uint64_t flags, std::uint64_t resolve) {
  // Zeroed first, because openat2 fails with EINVAL when a mode is given without a flag that
  // creates a file.
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.resolve = resolve;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, directory, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // The kernel asks for a retry when a rename raced the lookup.
    if (errno != EAGAIN && errno != EINTR) return -1;
  }
}

// Resolves links in the part of the path that exists and keeps the rest as written, so a missing
// file still gets a path. If that fails, the absolute path is merely tidied as text; an empty
// result means no absolute path could be formed.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  auto absolute = fs::absolute(path, error);
  if (error) return {};
  auto canonical = fs::weakly_canonical(absolute, error);
  if (error) return absolute.lexically_normal();
  return canonical.lexically_normal();
}

}  // namespace

RecordingsRoot::RecordingsRoot(const fs::path& folder) : root_(resolved(folder)) {
  // A trailing separator would make every child look one level deeper.
  if (!root_.has_filename() && root_.has_parent_path()) root_ = root_.parent_path();
}

std::optional<fs::path> RecordingsRoot::locate(std::string_view text) const {
  // A NUL byte is refused because the system calls would end the path there and open something
  // other than what was checked.
  if (text.empty() || root_.empty() || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  fs::path candidate = resolved(fs::path(text));
  if (!candidate.has_filename() && candidate.has_parent_path()) {
    candidate = candidate.parent_path();
  }
  const std::string& rootText = root_.native();
  const std::string& candidateText = candidate.native();
  // With the root "/r/rec" (6 characters), "/r/rec" itself is too short to name a child.
  // "/r/recent/a" passes the prefix comparison but has 'e' at index 6 instead of '/', so it is
  // refused too.
  if (candidateText.size() <= rootText.size() + 1) return std::nullopt;
  if (candidateText.compare(0, rootText.size(), rootText) != 0) return std::nullopt;
  if (candidateText[rootText.size()] != '/') return std::nullopt;
  return candidate;
}

platform::media::UniqueFd RecordingsRoot::open(const fs::path& location, int flags,
                                               std::error_code& error) const {
  error.clear();
  // Purely textual, so location must already be in resolved form, as locate returns it. The root
  // itself gives "." and passes; openRegularFile later turns it down as a folder.
  const fs::path relative = location.lexically_relative(root_);
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
    error = std::make_error_code(std::errc::permission_denied);
    return {};
  }
  // The root was resolved, so a link on the way to it now means the folders were moved.
  platform::media::UniqueFd root(openat2Call(AT_FDCWD, root_.c_str(), O_PATH | O_DIRECTORY,
                                             RESOLVE_NO_SYMLINKS));
  if (root.get() < 0) {
    error = std::error_code(errno, std::generic_category());
    return {};
  }
  platform::media::UniqueFd file(openat2Call(root.get(), relative.c_str(),
                                             static_cast<std::uint64_t>(flags),
                                             RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS));
  if (file.get() < 0) error = std::error_code(errno, std::generic_category());
  return file;
}

platform::media::UniqueFd RecordingsRoot::openRegularFile(const fs::path& location,
                                                          std::error_code& error) const {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here before its type could be
  // checked. O_NOCTTY keeps a terminal from becoming the controlling one.
  auto file = open(location, O_RDONLY | O_NOCTTY | O_NONBLOCK, error);
  if (file.get() < 0) return file;
  struct stat status {};
  // Checks the opened descriptor rather than the path, so the file tested is the one that will be
  // read.
  if (::fstat(file.get(), &status) != 0) {
    error = std::error_code(errno, std::generic_category());
    return {};
  }
  if (!S_ISREG(status.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  // Reads block as usual from here on.
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

}  // namespace quendrile::app
