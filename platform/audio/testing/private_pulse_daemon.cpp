/*
 * Runs a pulseaudio process in a folder of its own and lets tests play into it, change it and list
 * what it has loaded. The constructor prepares the folders, starts the process and polls until a
 * client can connect; when the start fails, why_ holds the reason and ready_ stays false. Each
 * later request opens a new PulseConnection, takes the lock of its loop and waits for the reply,
 * which a callback writes into a struct on the caller's stack.
 */
#include "platform/audio/testing/private_pulse_daemon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/audio/audio_input.h"
#include "platform/audio/linux/pulse_connection.h"

namespace quendrile::platform::testing {

PrivatePulseDaemon::PrivatePulseDaemon(const std::filesystem::path& folder, Options options)
    : folder_(folder) {
  namespace fs = std::filesystem;
  // A socket path must fit in 108 bytes: a deep build tree uses the temporary folder instead.
  if ((folder_ / "runtime" / "pulse" / "native").string().size() >= 100) {
    // The process id and the folder's own name keep daemons apart when several share the temporary
    // folder.
    folder_ = fs::temp_directory_path() /
              ("quendrile-pa-" + std::to_string(getpid()) + "-" + folder.filename().string());
  }
  std::error_code ec;
  // Clears what an earlier run left, so that an old socket is not taken for this daemon's.
  fs::remove_all(folder_, ec);
  fs::create_directories(folder_ / "runtime", ec);
  fs::create_directories(folder_ / "home", ec);
  if (ec) {
    why_ = "cannot create " + folder_.string() + ": " + ec.message();
    return;
  }
  // By the XDG convention, the runtime folder is open to its owner alone.
  chmod((folder_ / "runtime").c_str(), 0700);
  const fs::path socket = folder_ / "runtime" / "pulse" / "native";
  server_ = "unix:" + socket.string();
  // Checked again because the temporary folder can be deep as well.
  if (socket.string().size() >= 100) {
    why_ = "socket path too long: " + socket.string();
    return;
  }
  const std::string log = (folder_ / "daemon.log").string();
  // With -n the default startup script is not run, so the modules named here are the ones loaded.
  // Their order matters: the remapped source has test_sink's monitor as its master, which exists
  // only once that sink is loaded. The idle time of -1 keeps the daemon alive while no client is
  // connected.
  std::vector<std::string> argv{"pulseaudio",
                                "--daemonize=no",
                                "--exit-idle-time=-1",
                                "-n",
                                "--use-pid-file=no",
                                "--disable-shm=yes",
                                "--log-target=stderr",
                                "--load=module-native-protocol-unix auth-anonymous=1",
                                std::string("--load=module-null-sink sink_name=") + sinkName,
                                std::string("--load=module-remap-source master=") + sinkName +
                                    ".monitor source_name=" + micName +
                                    " source_properties='device.description=\"Test Microphone\"'"};
  if (options.outputSink) {
    argv.push_back(std::string("--load=module-null-sink sink_name=") + outputName);
  }
  try {
    // Home, configuration and runtime folders all point into folder_, which keeps this daemon
    // apart from the user's own PulseAudio and its settings.
    daemon_ = std::make_unique<ChildProcess>(
        argv,
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
                                 "HOME=" + (folder_ / "home").string(),
                                 "XDG_CONFIG_HOME=" + (folder_ / "home").string(),
                                 "PULSE_RUNTIME_PATH=" + (folder_ / "runtime" / "pulse").string()},
        log);
  } catch (const std::exception& e) {
    why_ = std::string("pulseaudio could not be started: ") + e.what();
    return;
  }
  // Looks every 50 ms for up to 15 seconds, but gives up at once when the process has ended.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::string lastError;
  while (std::chrono::steady_clock::now() < deadline) {
    if (daemon_->exited()) break;
    if (fs::exists(socket)) {
      try {
        // The socket file alone does not prove that the daemon answers, so a connection is tried.
        // A failure is kept in lastError for the final message and tried again in the next round.
        PulseConnection probe(server_);
        // Without the second sink there is nothing to switch and the daemon is ready now. With it,
        // ready also means that test_output is the default; a refusal of that ends the wait
        // without another try.
        ready_ = !options.outputSink || setDefaultSink(outputName);
        if (ready_) return;
        lastError = std::string("the default sink could not be set to ") + outputName;
        break;
      } catch (const AudioInputError& e) {
        lastError = e.what();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The log is copied into the reason because the destructor removes the folder it lies in.
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  why_ = "the private PulseAudio daemon did not start (" +
         (lastError.empty() ? std::string("no socket") : lastError) + "); its log: " + text.str();
  daemon_.reset();
}

PrivatePulseDaemon::~PrivatePulseDaemon() {
  // The process has to go first: while it runs it may still use its log and socket in the folder.
  daemon_.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> PrivatePulseDaemon::clientEnvironment() const {
  return {"PULSE_SERVER=" + server_, "HOME=" + (folder_ / "home").string(),
          "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string()};
}

std::unique_ptr<ChildProcess> PrivatePulseDaemon::play(const std::filesystem::path& wav,
                                                       const std::string& sink) const {
  // paplay learns which daemon to use from PULSE_SERVER in the environment, so the arguments name
  // only the sink and the file.
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"paplay", "--device=" + sink, wav.string()}, clientEnvironment(),
      (folder_ / "paplay.log").string());
}

namespace {

// Written by a callback on the loop's thread; `loop` is there so that the callback can wake the
// waiting caller. The initial values mean failure, so a request that was never answered reads as
// refused.
struct Answer {
  pa_threaded_mainloop* loop;
  bool success = false;
  std::uint32_t index = PA_INVALID_INDEX;
};

void answered(pa_context*, int success, void* userdata) {
  auto* answer = static_cast<Answer*>(userdata);
  answer->success = success != 0;
  pa_threaded_mainloop_signal(answer->loop, 0);
}

// Runs one request on a fresh connection and waits for the daemon's answer.
template <class Request>
Answer ask(const std::string& server, Request&& request) {
  try {
    PulseConnection connection(server);
    // The lock is taken before the request is sent, so the callback, which runs on the loop's
    // thread under the same lock, cannot signal before the wait begins. It is declared after the
    // connection so that it is released before the connection is destroyed.
    PulseLock lock(connection.loop());
    Answer answer{connection.loop()};
    connection.finish(request(connection.context(), &answer));
    return answer;
  } catch (const AudioInputError&) {
    // A failed connection looks like a refusal to the callers, which then answer false or nothing.
    // The null loop is not used, as no callback is pending.
    return Answer{nullptr};
  }
}

}  // namespace

bool PrivatePulseDaemon::setDefaultSink(const std::string& sink) const {
  return ask(server_,
             [&](pa_context* context, Answer* answer) {
               return pa_context_set_default_sink(context, sink.c_str(), answered, answer);
             })
      .success;
}

bool PrivatePulseDaemon::setDefaultSource(const std::string& source) const {
  return ask(server_,
             [&](pa_context* context, Answer* answer) {
               return pa_context_set_default_source(context, source.c_str(), answered, answer);
             })
      .success;
}

std::optional<std::uint32_t> PrivatePulseDaemon::loadModule(const std::string& name,
                                                            const std::string& args) const {
  // The reply to a load is the module's index and not a success flag, so `answered` does not fit
  // here; PA_INVALID_INDEX stands for a refusal.
  Answer answer = ask(server_, [&](pa_context* context, Answer* answer) {
    return pa_context_load_module(
        context, name.c_str(), args.c_str(),
        [](pa_context*, std::uint32_t index, void* userdata) {
          auto* answer = static_cast<Answer*>(userdata);
          answer->index = index;
          answer->success = index != PA_INVALID_INDEX;
          pa_threaded_mainloop_signal(answer->loop, 0);
        },
        answer);
  });
  if (!answer.success) return std::nullopt;
  return answer.index;
}

bool PrivatePulseDaemon::unloadModule(std::uint32_t index) const {
  return ask(server_,
             [&](pa_context* context, Answer* answer) {
               return pa_context_unload_module(context, index, answered, answer);
             })
      .success;
}

namespace {

// The lines of a configuration listing, filled by the server's list callbacks.
struct Listing {
  pa_threaded_mainloop* loop;
  std::vector<std::string> lines;
};

// One line per listed module, sink or source: `describe` of its info.
template <class Info, std::string (*describe)(const Info&)>
void addLine(pa_context*, const Info* info, int eol, void* userdata) {
  // PulseAudio calls this once for each item with eol 0, then a last time with eol nonzero and no
  // item. Only that last call wakes the caller, so the lines are complete by then.
  auto* listing = static_cast<Listing*>(userdata);
  if (eol == 0 && info != nullptr) listing->lines.push_back(describe(*info));
  if (eol != 0) pa_threaded_mainloop_signal(listing->loop, 0);
}

std::string moduleLine(const pa_module_info& info) {
  // A module loaded without arguments can have a null pointer here, which must not be appended to
  // a string.
  return "module " + std::to_string(info.index) + " " + info.name + " " +
         (info.argument ? info.argument : "");
}
std::string sinkLine(const pa_sink_info& info) { return std::string("sink ") + info.name; }
std::string sourceLine(const pa_source_info& info) { return std::string("source ") + info.name; }

}  // namespace

std::optional<std::vector<std::string>> PrivatePulseDaemon::configuration() const {
  try {
    PulseConnection connection(server_);
    PulseLock lock(connection.loop());
    // The three requests share one listing and each is finished before the next is sent. The lines
    // therefore come in a fixed order of modules, sinks and sources, which lets two answers be
    // compared directly.
    Listing listing{connection.loop(), {}};
    pa_context* context = connection.context();
    connection.finish(
        pa_context_get_module_info_list(context, addLine<pa_module_info, moduleLine>, &listing));
    connection.finish(
        pa_context_get_sink_info_list(context, addLine<pa_sink_info, sinkLine>, &listing));
    connection.finish(
        pa_context_get_source_info_list(context, addLine<pa_source_info, sourceLine>, &listing));
    auto defaults = connection.serverDefaults();
    // Without the defaults the lines gathered so far are dropped too, since the answer would lack
    // two of its entries.
    if (!defaults) return std::nullopt;
    listing.lines.push_back("default sink " + defaults->sink);
    listing.lines.push_back("default source " + defaults->source);
    return listing.lines;
  } catch (const AudioInputError&) {
    return std::nullopt;
  }
}

}  // namespace quendrile::platform::testing
