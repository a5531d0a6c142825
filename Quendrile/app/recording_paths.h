// The recordings folder as a confinement: a path the interface gives is accepted only when,
// made absolute and with every link resolved, it lies strictly inside the folder, and files
// are then opened beneath a descriptor of the folder without following any link, so a link
// swapped in after the check cannot lead out.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/media/unique_fd.h"

namespace quendrile::app {

class RecordingsRoot {
 public:
  // `folder` is resolved through its links (as far as it exists).
  explicit RecordingsRoot(const std::filesystem::path& folder);

  const std::filesystem::path& path() const { return root_; }

  // The absolute, normalized, link-resolved location of `text` when it lies strictly inside
  // the root (the root itself does not); nothing otherwise. Existence is not checked.
  std::optional<std::filesystem::path> locate(std::string_view text) const;

  // Opens a location `locate` answered, beneath a descriptor of the root, with `flags`
  // (O_CLOEXEC is added); no component may be a link and none may lead out of the root.
  // Invalid with `error` set when it cannot.
  platform::media::UniqueFd open(const std::filesystem::path& location, int flags,
                                 std::error_code& error) const;
  // Opens a regular file for reading; anything else (a folder, a device, a pipe) is refused
  // with EINVAL.
  platform::media::UniqueFd openRegularFile(const std::filesystem::path& location,
                                            std::error_code& error) const;

 private:
  std::filesystem::path root_;
};

}  // namespace quendrile::app
