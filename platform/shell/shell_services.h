// What the shell asks of the desktop around dictation: opening links, choosing a file to save
// or open, starting a new copy of the application, and launching it at login.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quendrile::platform {

// Opens an address with the user's default application for it.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // True when the desktop accepted the address.
  virtual bool open(const std::string& address) = 0;
};

// The save and open panels. Both answer later, on the main thread, exactly once; nothing when
// the user cancelled.
class FilePanels {
 public:
  using Done = std::function<void(std::optional<std::filesystem::path>)>;
  virtual ~FilePanels() = default;
  // A save panel for JSON files proposing `name`; it may create folders.
  virtual void chooseSaveLocation(const std::string& name, Done done) = 0;
  // An open panel for one JSON file.
  virtual void chooseFileToOpen(Done done) = 0;
};

// Starts a new instance of this application that waits for this process to end before it
// takes over.
class Relauncher {
 public:
  virtual ~Relauncher() = default;
  // True once the new instance runs; false with `failure` saying why.
  virtual bool startNewInstance(std::string& failure) = 0;
};

// Registration of the application to start when the user logs in.
class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  // Registers or unregisters; the state afterwards, nothing when it cannot be told.
  virtual std::optional<bool> set(bool enabled) = 0;
  virtual std::optional<bool> isEnabled() = 0;
  // Registers again when the registration names another copy of the application.
  virtual void healIfStale() = 0;
  // Why this copy is never registered ("build_tree": it runs from its build folder); nothing
  // when it can be.
  virtual std::optional<std::string> refusal() { return std::nullopt; }
};

}  // namespace quendrile::platform
