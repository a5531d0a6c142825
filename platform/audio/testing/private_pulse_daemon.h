// A PulseAudio daemon of a test's own: private runtime and home folders, a null sink
// "test_sink", and "test_mic", a recordable source that carries what plays into the sink;
// optionally a second null sink "test_output" as the default output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"

namespace quendrile::platform::testing {

struct PrivatePulseDaemonOptions {
  // Adds the null sink "test_output" and makes it the default output (else "test_sink" is).
  bool outputSink = false;
};

class PrivatePulseDaemon {
 public:
  static constexpr const char* sinkName = "test_sink";
  static constexpr const char* micName = "test_mic";
  static constexpr const char* micDescription = "Test Microphone";
  static constexpr const char* outputName = "test_output";

  using Options = PrivatePulseDaemonOptions;

  // Starts the daemon under `folder` (created; a folder under the temporary folder when its
  // socket path would be too long) and waits until it answers. When it cannot, ready() is
  // false and why() tells the reason.
  explicit PrivatePulseDaemon(const std::filesystem::path& folder, Options options = {});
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
  // Plays a WAV file into a sink (the microphone's, "test_sink", unless named) with paplay;
  // answers the player.
  std::unique_ptr<ChildProcess> play(const std::filesystem::path& wav,
                                     const std::string& sink = sinkName) const;

  // Changes of the running daemon, through a client connection; each answers whether the
  // daemon did it.
  bool setDefaultSink(const std::string& sink) const;
  bool setDefaultSource(const std::string& source) const;
  // Loads a module with its arguments; answers its index.
  std::optional<std::uint32_t> loadModule(const std::string& name, const std::string& args) const;
  bool unloadModule(std::uint32_t index) const;

  // The daemon's sound configuration as text lines: every loaded module with its index and
  // arguments, every sink and source, and the default sink and source; nothing when it cannot
  // be asked. Two equal answers mean nothing was loaded, added or switched in between.
  std::optional<std::vector<std::string>> configuration() const;

 private:
  std::filesystem::path folder_;
  std::string server_;
  std::unique_ptr<ChildProcess> daemon_;
  bool ready_ = false;
  std::string why_;
};

}  // namespace quendrile::platform::testing
