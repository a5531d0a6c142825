#include "platform/audio/testing/private_pulse_daemon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/audio/audio_input.h"
#include "platform/audio/linux/pulse_connection.h"

namespace quendrile::platform::testing {

PrivatePulseDaemon::PrivatePulseDaemon(const std::filesystem::path& folder) : folder_(folder) {
  namespace fs = std::filesystem;
  // A socket path must fit in 108 bytes: a deep build tree uses the temporary folder instead.
  if ((folder_ / "runtime" / "pulse" / "native").string().size() >= 100) {
    folder_ = fs::temp_directory_path() /
              ("quendrile-pa-" + std::to_string(getpid()) + "-" + folder.filename().string());
  }
  std::error_code ec;
  fs::remove_all(folder_, ec);
  fs::create_directories(folder_ / "runtime", ec);
  fs::create_directories(folder_ / "home", ec);
  if (ec) {
    why_ = "cannot create " + folder_.string() + ": " + ec.message();
    return;
  }
  chmod((folder_ / "runtime").c_str(), 0700);
  const fs::path socket = folder_ / "runtime" / "pulse" / "native";
  server_ = "unix:" + socket.string();
  if (socket.string().size() >= 100) {
    why_ = "socket path too long: " + socket.string();
    return;
  }
  const std::string log = (folder_ / "daemon.log").string();
  try {
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                 "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                                 "--load=module-native-protocol-unix auth-anonymous=1",
                                 std::string("--load=module-null-sink sink_name=") + sinkName,
                                 std::string("--load=module-remap-source master=") + sinkName +
                                     ".monitor source_name=" + micName +
                                     " source_properties='device.description=\"Test Microphone\"'"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
                                 "HOME=" + (folder_ / "home").string(),
                                 "XDG_CONFIG_HOME=" + (folder_ / "home").string(),
                                 "PULSE_RUNTIME_PATH=" + (folder_ / "runtime" / "pulse").string()},
        log);
  } catch (const std::exception& e) {
    why_ = std::string("pulseaudio could not be started: ") + e.what();
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::string lastError;
  while (std::chrono::steady_clock::now() < deadline) {
    if (daemon_->exited()) break;
    if (fs::exists(socket)) {
      try {
        PulseConnection probe(server_);
        ready_ = true;
        return;
      } catch (const AudioInputError& e) {
        lastError = e.what();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  why_ = "the private PulseAudio daemon did not start (" +
         (lastError.empty() ? std::string("no socket") : lastError) + "); its log: " + text.str();
  daemon_.reset();
}

PrivatePulseDaemon::~PrivatePulseDaemon() {
  daemon_.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> PrivatePulseDaemon::clientEnvironment() const {
  return {"PULSE_SERVER=" + server_, "HOME=" + (folder_ / "home").string(),
          "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string()};
}

std::unique_ptr<ChildProcess> PrivatePulseDaemon::play(const std::filesystem::path& wav) const {
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"paplay", std::string("--device=") + sinkName, wav.string()},
      clientEnvironment(), (folder_ / "paplay.log").string());
}

}  // namespace quendrile::platform::testing
