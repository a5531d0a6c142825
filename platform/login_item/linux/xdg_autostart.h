// Launch at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/<name>.desktop),
// and the running copy as seen from /proc/self/exe.
#pragma once

#include <filesystem>
#include <string>

#include "platform/login_item/login_item_service.h"

namespace quendrile::platform {

class XdgAutostart : public LoginItemService {
 public:
  // `folder` is the autostart folder; `entryName` the file name of the entry.
  XdgAutostart(std::filesystem::path folder, std::string entryName);
  // $XDG_CONFIG_HOME/autostart (or ~/.config/autostart) with "quendrile.desktop".
  static XdgAutostart standard();

  const std::filesystem::path& entryPath() const { return entry_; }

  // Registered when the entry exists and the user has not switched it off (Hidden=true or
  // X-GNOME-Autostart-enabled=false in the entry's main group).
  Status status() override;
  // Writes the entry through a temporary file and a rename.
  std::optional<std::string> registerApp(const std::string& executablePath) override;
  // Removes the entry; an entry that is already gone is no failure.
  std::optional<std::string> unregisterApp() override;

 private:
  std::filesystem::path folder_;
  std::filesystem::path entry_;
};

// The Exec value that starts `path` with no arguments: quoted and escaped for a desktop entry.
std::string desktopEntryExec(const std::string& path);

// The running executable; distributed unless a folder above it holds a CMakeCache.txt (a
// build tree).
RunningCopy runningCopy();
RunningCopy runningCopyAt(const std::filesystem::path& executable);

}  // namespace quendrile::platform
