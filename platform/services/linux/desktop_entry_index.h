// The installed applications as the XDG application folders describe them: desktop entries
// by identifier and by the window class their windows carry, re-read when a folder changes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/linux/desktop_entry.h"

namespace quendrile::platform::xdg {

// One installed application. Its identifier is the desktop file id without ".desktop"
// ("org.gnome.TextEditor" for org.gnome.TextEditor.desktop), the form application ids take
// on the desktop (D-Bus names, Wayland app ids).
struct ApplicationEntry {
  std::string appId;
  std::filesystem::path path;
  std::optional<std::string> name;           // Name, untranslated
  std::optional<std::string> localisedName;  // Name[locale] for the index's locales, else Name
  std::optional<std::string> startupWmClass;
  bool noDisplay = false;
};

// The desktop file id of an entry at `relative` below an application folder: the path with
// "/" replaced by "-" ("kde4/foo.desktop" is "kde4-foo.desktop").
std::string desktopFileId(const std::filesystem::path& relative);

// The application folders, most important first: $XDG_DATA_HOME/applications (default
// $HOME/.local/share) then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) with
// "/applications"; relative folders are ignored, as the base directory rules say.
std::vector<std::filesystem::path> applicationFolders(const Environment& environment);

class DesktopEntryIndex {
 public:
  // `folders` most important first: an id found in an earlier folder hides the same id in a
  // later one, and an entry with Hidden=true there hides it altogether. `locales` as
  // localeVariants() gives them.
  DesktopEntryIndex(std::vector<std::filesystem::path> folders, std::vector<std::string> locales);

  // The folders and locales of this process's environment.
  static std::shared_ptr<DesktopEntryIndex> standard();

  // The installed application with this identifier.
  std::optional<ApplicationEntry> find(std::string_view appId);
  // The application a window of this WM_CLASS belongs to: an entry whose StartupWMClass is
  // the class name, else the instance name; else an entry whose identifier is the class or
  // instance name in any ASCII case. Entries shown in menus win over NoDisplay ones.
  std::optional<ApplicationEntry> forWindowClass(std::string_view instanceName,
                                                 std::string_view className);

  // Limits against hostile or broken folders.
  static constexpr std::uintmax_t kMaxFileBytes = 256 * 1024;
  static constexpr std::size_t kMaxEntries = 20000;
  static constexpr int kMaxDepth = 8;

 private:
  struct Snapshot;
  std::shared_ptr<const Snapshot> current();

  const std::vector<std::filesystem::path> folders_;
  const std::vector<std::string> locales_;
  std::mutex mutex_;
  std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace quendrile::platform::xdg
