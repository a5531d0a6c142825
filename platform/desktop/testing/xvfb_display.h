// An X server of a test's own: Xvfb on a display number it picks itself (-displayfd), so tests
// running in parallel never collide, with key auto-repeat off so a held key sends one press.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"

namespace quendrile::platform::testing {

class XvfbDisplay {
 public:
  // Starts Xvfb (screen 1024x768, 24 bits) and waits until it accepts clients; its log goes
  // to `folder` (created), where tests may keep their files too. When it cannot, ready() is false
  // and why() tells the reason.
  explicit XvfbDisplay(const std::filesystem::path& folder);
  // Stops the server and removes the folder; clients must have closed their connections.
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // Ends the server as if it crashed or its session closed (clients lose their connections);
  // restart() brings a new one up on the same display and answers whether it accepts clients.
  void stop();
  bool restart();

  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }
  // ":N".
  const std::string& name() const { return name_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Environment entries that point X clients at this server.
  std::vector<std::string> clientEnvironment() const { return {"DISPLAY=" + name_}; }

 private:
  // Waits until the server accepts a client and turns key repeat off; else says why.
  bool acceptsClients();

  std::filesystem::path folder_;
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
  bool ready_ = false;
  std::string why_;
};

// Polls `done` every 10 ms until it answers true or `timeout` passed; answers its last value.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The text of a file, empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace quendrile::platform::testing
