// Folders that hold the user's data (the data folder, the model folder, the database's
// folder) are readable by their owner only.
#pragma once

#include <filesystem>
#include <string>

namespace quendrile::storage {

// Creates `folder` and every missing folder above it with mode 0700; existing folders keep
// their mode. Answers the operating system's error text of the failure, or the empty text.
std::string create_private_folders(const std::filesystem::path& folder);

}  // namespace quendrile::storage
