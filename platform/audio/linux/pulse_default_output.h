// DefaultOutput over PulseAudio: the server's default sink. Its kind: Bluetooth when the sink's
// bus is "bluetooth" or its API a BlueZ one; headphones when its active port is of the
// headphones type; anything else counts as a speaker. The listener follows the server's change
// events (the default sink is one of the server's settings).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/audio/default_output.h"

namespace quendrile::platform {

class PulseConnection;

class PulseDefaultOutput final : public DefaultOutput {
 public:
  // `server`: a PulseAudio server string; empty for the user's own server. Connects on first
  // use, and again after the server went away.
  explicit PulseDefaultOutput(std::string server = {});
  ~PulseDefaultOutput() override;
  PulseDefaultOutput(const PulseDefaultOutput&) = delete;
  PulseDefaultOutput& operator=(const PulseDefaultOutput&) = delete;

  std::optional<OutputDevice> current() override;
  void setChangeListener(std::function<void()> listener) override;

 private:
  // With mutex_ held: the live connection, or nothing when the server cannot be reached.
  PulseConnection* connection();

  std::string server_;
  std::mutex mutex_;  // guards the connection's replacement
  std::unique_ptr<PulseConnection> connection_;
  std::function<void()> listener_;  // changed under mutex_ and, once connected, the loop's lock
};

}  // namespace quendrile::platform
