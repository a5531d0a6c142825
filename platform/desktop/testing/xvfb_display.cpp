/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The constructor and
 * restart() both finish in acceptsClients(), which proves the server by connecting to it;
 * restart() reuses the number the first start reported. A failed start leaves its reason in why_.
 */
#include "platform/desktop/testing/xvfb_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/desktop/linux/x11_connection.h"

namespace quendrile::platform::testing {

// The condition is tested before the clock, so even a zero timeout gets a try, and once more at
// the deadline. The time spent inside the condition is not cut short.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

XvfbDisplay::XvfbDisplay(const std::filesystem::path& folder) : folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    why_ = "cannot create " + folder_.string() + ": " + ec.message();
    return;
  }
  // The read end stays in this process; the write end is the one descriptor Xvfb inherits.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why_ = "cannot make a pipe";
    return;
  }
  const int writeEnd = fcntl(fds[1], F_DUPFD, 3);  // a copy without close-on-exec
  close(fds[1]);
  const std::string log = (folder_ / "xvfb.log").string();
  try {
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(writeEnd), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{}, log);
  } catch (const std::exception& e) {
    close(writeEnd);
    close(fds[0]);
    why_ = std::string("Xvfb could not be started: ") + e.what();
    return;
  }
  // While this process held a write end, the read below would see no end of file if Xvfb died, and
  // the loop would last its full 20 seconds.
  close(writeEnd);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The number may arrive in pieces, and the newline marks it complete: "1" and then "07\n" give
  // ":107".
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // again.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;  // Xvfb ended without naming a display
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    why_ = "Xvfb did not report a display; its log: " + readFile(log);
    server_.reset();
    return;
  }
  name_ = ":" + number.substr(0, number.find('\n'));
  ready_ = acceptsClients();
}

bool XvfbDisplay::acceptsClients() {
  x11::DisplayPtr display;
  // The assignment inside the condition keeps the connection that succeeded for use after the
  // wait.
  waitUntil([&] { return static_cast<bool>(display = x11::openDisplay(name_)); },
            std::chrono::seconds(10));
  if (!display) {
    why_ = "Xvfb on " + name_ + " accepts no client; its log: " + readFile(folder_ / "xvfb.log");
    server_.reset();
    return false;
  }
  // Auto-repeat is a setting of the server, not of this connection. It outlasts the connection
  // because -noreset keeps the server from resetting when its last client leaves.
  XAutoRepeatOff(display.get());
  XSync(display.get(), False);
  return true;
}

void XvfbDisplay::stop() {
  server_.reset();
  ready_ = false;
}

bool XvfbDisplay::restart() {
  stop();
  // The name is empty when the first start never reported a display, so there is no number to
  // reuse.
  if (name_.empty()) return false;
  try {
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", name_, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                 "-noreset"},
        std::vector<std::string>{}, (folder_ / "xvfb-restarted.log").string());
  } catch (const std::exception& e) {
    why_ = std::string("Xvfb could not be started again: ") + e.what();
    return false;
  }
  ready_ = acceptsClients();
  return ready_;
}

XvfbDisplay::~XvfbDisplay() {
  // The server goes first because its log lies in the folder being removed.
  server_.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

}  // namespace quendrile::platform::testing
