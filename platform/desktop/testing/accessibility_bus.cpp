/*
 * Starts a private session bus and then the accessibility bus launcher on it, waiting for each to
 * answer before going on. The constructor does not throw when a program cannot be started: it
 * records the reason in why_ and returns early. The processes live as long as the object.
 */
#include "platform/desktop/testing/accessibility_bus.h"

#include "platform/desktop/testing/xvfb_display.h"

namespace quendrile::platform::testing {
namespace {

// Whether `argv` exits with 0 within a few seconds.
bool succeeds(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  ChildProcess probe(argv, env);
  return probe.wait(std::chrono::seconds(5)) == 0;
}

}  // namespace

AccessibilityBus::AccessibilityBus(const std::filesystem::path& folder, const std::string& display)
    : folder_(folder), display_(display) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  const std::filesystem::path socket = folder_ / "session-bus";
  std::filesystem::remove(socket, ec);
  // A Unix socket address has room for only 108 bytes of path on Linux, so a deep folder is
  // reported here with a clear reason.
  if (socket.string().size() >= 100) {
    why_ = "socket path too long: " + socket.string();
    return;
  }
  address_ = "unix:path=" + socket.string();
  try {
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--print-address", "--address=" + address_},
        std::vector<std::string>{}, (folder_ / "dbus.log").string());
  } catch (const std::exception& e) {
    why_ = std::string("dbus-daemon could not be started: ") + e.what();
    return;
  }
  // Has to come after address_ is set, because the environment contains it.
  const auto env = clientEnvironment();
  // The daemon prints its address once it listens; its socket file exists a moment earlier,
  // when a connection is still refused.
  if (!waitUntil(
          [&] { return readFile(folder_ / "dbus.log").find(address_) != std::string::npos; })) {
    why_ = "the session bus did not start: " + readFile(folder_ / "dbus.log");
    return;
  }
  try {
    launcher_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, env,
        (folder_ / "at-spi-bus-launcher.log").string());
  } catch (const std::exception& e) {
    why_ = std::string("at-spi-bus-launcher could not be started: ") + e.what();
    return;
  }
  const std::vector<std::string> ask{"dbus-send",     "--session",     "--dest=org.a11y.Bus",
                                     "--print-reply", "/org/a11y/bus", "org.a11y.Bus.GetAddress"};
  // Each attempt runs a fresh dbus-send, which succeeds only once the launcher answers for
  // org.a11y.Bus.
  if (!waitUntil([&] { return succeeds(ask, env); }, std::chrono::seconds(15))) {
    why_ = "the accessibility bus did not answer: " + readFile(folder_ / "at-spi-bus-launcher.log");
    return;
  }
  // Reached only when both buses answered; every earlier return has filled why_.
  ready_ = true;
}

AccessibilityBus::~AccessibilityBus() {
  // The launcher is a client of the session bus, so it goes before the daemon.
  launcher_.reset();
  daemon_.reset();
}

std::vector<std::string> AccessibilityBus::clientEnvironment() const {
  return {"DBUS_SESSION_BUS_ADDRESS=" + address_, "DISPLAY=" + display_,
          "XDG_RUNTIME_DIR=" + folder_.string()};
}

}  // namespace quendrile::platform::testing
