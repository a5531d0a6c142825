// Folders that hold the user's data (the data folder, the model folder, the database's
// folder) are readable by their owner only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace quendrile::storage {

// The one rule for these folders: one this program makes is its owner's alone; one that exists
// keeps the mode its user gave it.
inline constexpr mode_t kPrivateFolderMode = 0700;

// Creates `folder` and every missing folder above it with kPrivateFolderMode; existing folders
// keep their mode. Answers the operating system's error text of the failure, or the empty text.
std::string create_private_folders(const std::filesystem::path& folder);

}  // namespace quendrile::storage
