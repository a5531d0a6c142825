// Starting the application when the user logs in: the system's registration of the running
// copy, and where the application keeps small user preferences between runs.
#pragma once

#include <optional>
#include <string>

namespace quendrile::platform {

// The system's record that the application starts at login.
class LoginItemService {
 public:
  enum class Status { notRegistered, enabled, requiresApproval, notFound };

  virtual ~LoginItemService() = default;
  virtual Status status() = 0;
  // Registers the copy at `executablePath`; the description of the failure, or nothing.
  virtual std::optional<std::string> registerApp(const std::string& executablePath) = 0;
  // Removes the registration; the description of the failure, or nothing.
  virtual std::optional<std::string> unregisterApp() = 0;
};

// Small texts the application remembers between runs, by key.
class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  virtual std::optional<std::string> text(const std::string& key) = 0;
  virtual void setText(const std::string& key, const std::string& value) = 0;
  virtual void remove(const std::string& key) = 0;
};

// The copy of the application that is running: its executable and whether it is an installed
// copy (a development build never registers itself).
struct RunningCopy {
  std::string executablePath;
  bool distributed = false;
};

}  // namespace quendrile::platform
