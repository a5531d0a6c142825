// The platform's protected credential store: secrets kept by the desktop's secret service,
// never in a file in the clear. Answers arrive later, on the main thread, exactly once.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quendrile::platform {

class CredentialStore {
 public:
  // The secret, or nothing when the entry does not exist or cannot be read.
  using ReadDone = std::function<void(std::optional<std::string>)>;
  // True when the secret is kept (by the secret service, or for this run only when the desktop
  // has none).
  using WriteDone = std::function<void(bool)>;
  using RemoveDone = std::function<void()>;

  virtual ~CredentialStore() = default;
  virtual void read(const std::string& key, ReadDone done) = 0;
  // Replaces the entry's secret.
  virtual void write(const std::string& key, const std::string& secret, WriteDone done) = 0;
  // Removes the entry; a missing entry is no failure.
  virtual void remove(const std::string& key, RemoveDone done) = 0;
};

}  // namespace quendrile::platform
