/*
 * Creates a folder and its missing parents with kPrivateFolderMode, returning an empty string on
 * success or the system's error text; a folder that already exists counts as success and keeps its
 * mode.
 */
#include "core/storage/private_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quendrile::storage {

std::string create_private_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    const std::filesystem::path parent = folder.parent_path();
    // A root is its own parent, so this comparison ends the recursion.
    if (!parent.empty() && parent != folder) {
      std::string parent_error = create_private_folders(parent);
      if (!parent_error.empty()) return parent_error;
      if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) return {};
      error = errno;
    }
  }
  std::error_code ignored;
  if (std::filesystem::is_directory(folder, ignored)) return {};
  return std::strerror(error);
}

}  // namespace quendrile::storage
