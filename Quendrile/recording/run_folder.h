// Files of one capture run, always reached through a descriptor of the run's folder: created
// exclusively (never over a file an earlier run left, never through a link) with mode 0600,
// and small files replaced through a synced temporary and a rename.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/media/unique_fd.h"

namespace quendrile::recording::run_folder {

// Creates the folder with any missing parents (owner-only, by the private folders' rule; an
// existing folder keeps its mode) and opens it O_DIRECTORY | O_NOFOLLOW. Throws
// std::system_error.
platform::media::UniqueFd open(const std::filesystem::path& folder);

// Creates `name` in the folder O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600, open for `access`
// (O_WRONLY or O_RDWR). Throws std::system_error naming the file.
platform::media::UniqueFd createFile(int folder, const std::string& name, int access);

// Writes every byte at the file's offset. Throws std::system_error naming `what`.
void writeAll(int fd, const void* bytes, std::size_t size, const std::string& what);

// Flushes the folder's entries to disk. Throws std::system_error.
void sync(int folder);

// Replaces `name` with `content`: a temporary beside it, written and synced, renamed over it,
// then the folder synced. The temporary is removed on failure. Throws std::system_error.
void replaceFile(int folder, const std::string& name, std::string_view content);

}  // namespace quendrile::recording::run_folder
