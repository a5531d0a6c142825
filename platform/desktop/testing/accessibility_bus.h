// A session D-Bus and an accessibility bus of a test's own, for desktop tests that read other
// applications through AT-SPI: dbus-daemon on a socket in the test's folder, then
// at-spi-bus-launcher, waited for until the accessibility bus answers.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"

namespace quendrile::platform::testing {

class AccessibilityBus {
 public:
  // `display` is the X display the launcher announces the bus on. ready() false with why()
  // when the buses could not be started.
  AccessibilityBus(const std::filesystem::path& folder, const std::string& display);
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }
  // "unix:path=…" of the session bus.
  const std::string& sessionAddress() const { return address_; }
  // Environment entries for clients of these buses (and of the display).
  std::vector<std::string> clientEnvironment() const;

 private:
  std::filesystem::path folder_;
  std::string display_;
  std::string address_;
  std::unique_ptr<ChildProcess> daemon_;
  std::unique_ptr<ChildProcess> launcher_;
  bool ready_ = false;
  std::string why_;
};

}  // namespace quendrile::platform::testing
