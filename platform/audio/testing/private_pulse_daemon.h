// A PulseAudio daemon of a test's own: private runtime and home folders, a null sink
// "test_sink", and "test_mic", a recordable source that carries what plays into the sink.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/testing/child_process.h"

namespace quendrile::platform::testing {

class PrivatePulseDaemon {
 public:
  static constexpr const char* sinkName = "test_sink";
  static constexpr const char* micName = "test_mic";
  static constexpr const char* micDescription = "Test Microphone";

  // Starts the daemon under `folder` (created; a folder under the temporary folder when its
  // socket path would be too long) and waits until it answers. When it cannot, ready() is
  // false and why() tells the reason.
  explicit PrivatePulseDaemon(const std::filesystem::path& folder);
  // Kills the daemon and removes the folder.
  ~PrivatePulseDaemon();

  bool ready() const { return ready_; }
  // The daemon's folder; tests may keep their files in it.
  const std::filesystem::path& folder() const { return folder_; }
  const std::string& why() const { return why_; }
  // The server string for clients ("unix:" and the socket path).
  const std::string& server() const { return server_; }
  // Environment entries that point PulseAudio clients at this daemon.
  std::vector<std::string> clientEnvironment() const;
  // Plays a WAV file into the sink with paplay; answers the player.
  std::unique_ptr<ChildProcess> play(const std::filesystem::path& wav) const;

 private:
  std::filesystem::path folder_;
  std::string server_;
  std::unique_ptr<ChildProcess> daemon_;
  bool ready_ = false;
  std::string why_;
};

}  // namespace quendrile::platform::testing
