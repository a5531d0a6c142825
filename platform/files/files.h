// The application's own files: bounded reads that never follow a link, never wait on a pipe
// or device and take only a regular file of this user; private (0600) files replaced through
// a synced temporary or created only where nothing lies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files/unique_fd.h"

namespace quendrile::platform::files {

// A file that could not be read or written. code() is the system's error; the refusals of
// this module use ELOOP (a link), EINVAL (not a regular file), EPERM (another user's file)
// and EFBIG (more bytes than the bound).
class FileError : public std::system_error {
 public:
  FileError(int error, const std::string& what)
      : std::system_error(error, std::generic_category(), what) {}
};

// Opens `path` read-only without following a link in its last component and without waiting
// (a pipe or device opens at once and is refused); only a regular file owned by this user
// passes. Reads on the descriptor block as usual. Throws FileError (ENOENT when nothing is
// there).
UniqueFd openRegularFile(const std::string& path);

// The whole content of the file at `path` as openRegularFile takes it, at most `maxBytes`
// bytes (a file that holds more, or grows past the bound while it is read, is refused);
// nothing when no entry of that name exists. Throws FileError.
std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes);

// Replaces `path` with `bytes`: a new owner-only file beside it, created exclusively, written
// whole and synced, then renamed over the path (a link or file there is replaced, never
// written through). The temporary is removed on failure. Throws FileError.
void replaceFile(const std::string& path, std::string_view bytes);

// Creates an empty owner-only file at `path` when no entry of that name exists; true when it
// made one. Throws FileError for any other failure.
bool createPrivateFile(const std::string& path);

}  // namespace quendrile::platform::files
