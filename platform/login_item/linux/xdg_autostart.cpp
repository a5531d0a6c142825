/*
 * Keeps the login registration as one desktop entry file, whose presence and switches are the only
 * state. status() reads it through entryText and switchedOff, registerApp() writes a fresh one
 * through writeAtomically, and unregisterApp() deletes it. Nothing is cached, so a change made by
 * the user or a desktop tool shows at the next status(). The rest finds the running executable and
 * tells a build tree from an installed copy.
 */
#include "platform/login_item/linux/xdg_autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/files/unique_fd.h"
#include "platform/process/running_program.h"

namespace quendrile::platform {
namespace {

// Blank text gives an empty string. Carriage returns are cut too, so entries with CRLF line ends
// compare equal.
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// True when the main group of the entry switches it off.
bool switchedOff(std::istream& in) {
  std::string line;
  bool mainGroup = false;
  while (std::getline(in, line)) {
    const std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '[') {
      // Another group's header turns this off again, so a Hidden key under an action group does
      // not count; neither does a key ahead of the first header.
      mainGroup = text == "[Desktop Entry]";
      continue;
    }
    if (!mainGroup) continue;
    // Splits at the first equals sign and trims both sides: "Hidden = true" gives "Hidden" and
    // "true".
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trim(text.substr(0, equals));
    const std::string value = trim(text.substr(equals + 1));
    if (key == "Hidden" && value == "true") return true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return true;
  }
  return false;
}

// The entry's text; nothing when it cannot be read. A link is followed (an entry may point at
// an installed one), but only a regular file of at most kMaxEntryBytes is read, and a pipe in
// its place is refused at once instead of waited on.
std::optional<std::string> entryText(const std::filesystem::path& entry) {
  constexpr std::size_t kMaxEntryBytes = 64 * 1024;
  const files::UniqueFd fd(::open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  // The size is checked on the open descriptor, so an oversized entry is turned away before the
  // buffer is allocated.
  if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uintmax_t>(status.st_size) > kMaxEntryBytes) {
    return std::nullopt;
  }
  // The extra byte reveals a file that grew after fstat: filling all 65,537 bytes means it is over
  // the bound.
  std::string text(kMaxEntryBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMaxEntryBytes) return std::nullopt;
  text.resize(filled);
  return text;
}

// Takes the error as an argument so that callers can save errno before their cleanup calls
// overwrite it.
std::string errnoText(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Writes all of `text` to a new file beside `target`, flushes it and renames it over `target`.
std::optional<std::string> writeAtomically(const std::filesystem::path& target,
                                           const std::string& text) {
  // The temporary lies in the target's folder, as rename needs one file system, and its name
  // starts with a dot and does not end in ".desktop".
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
  // mkstemp replaces the X's in place, so `pattern` names the real file for the later messages,
  // unlink and rename.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return errnoText("cannot create " + pattern, errno);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      return errnoText("cannot write " + pattern, error);
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that a crash does not leave the entry's name on content that
  // never reached the disk.
  if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    return errnoText("cannot flush " + pattern, error);
  }
  ::close(fd);
  if (std::rename(pattern.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(pattern.c_str());
    return errnoText("cannot replace " + target.string(), error);
  }
  return std::nullopt;
}

}  // namespace

// entry_ is built from the member folder_, since the parameter has been moved from by then; this
// relies on folder_ being declared first.
XdgAutostart::XdgAutostart(std::filesystem::path folder, std::string entryName)
    : folder_(std::move(folder)), entry_(folder_ / entryName) {}

XdgAutostart XdgAutostart::standard() {
  std::filesystem::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute path counts; an empty or relative value falls back to .config under HOME.
  if (xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    config = std::filesystem::path(home ? home : "/") / ".config";
  }
  return XdgAutostart(config / "autostart", "quendrile.desktop");
}

LoginItemService::Status XdgAutostart::status() {
  const std::optional<std::string> text = entryText(entry_);
  // A missing, unreadable or oversized entry reads the same as one that was not registered.
  if (!text) return Status::notRegistered;
  std::istringstream in(*text);
  return switchedOff(in) ? Status::notRegistered : Status::enabled;
}

std::optional<std::string> XdgAutostart::registerApp(const std::string& executablePath) {
  // The entry is read line by line, so a line break in the path would end the Exec value and start
  // a new key.
  if (executablePath.empty() || executablePath.find_first_of("\n\r") != std::string::npos)
    return "the application path cannot be written into an autostart entry";
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) return "cannot create " + folder_.string() + ": " + error.message();
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=Quendrile\n"
       << "Comment=Dictation and meeting notes\n"
       << "Exec=" << desktopEntryExec(executablePath) << "\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  // Replaces the whole entry, so registering again also drops a Hidden=true that the user had set.
  return writeAtomically(entry_, text.str());
}

std::optional<std::string> XdgAutostart::unregisterApp() {
  if (::unlink(entry_.c_str()) != 0 && errno != ENOENT)
    return errnoText("cannot remove " + entry_.string(), errno);
  return std::nullopt;
}

// Escapes twice because the value is decoded twice. A dollar sign in /opt/a$b first becomes \$
// inside the quotes, then \\$ in the file; a single backslash ends up as four. A percent sign is
// doubled, as it would otherwise begin a field code.
std::string desktopEntryExec(const std::string& path) {
  // Quoting rules of the Exec key first, then the escapes of a desktop-entry string value.
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value.push_back('\\');
    value.push_back(c);
  }
  return value;
}

// Walks from the executable's folder up to the root. For /src/build/bin/app it tries
// /src/build/bin, then /src/build, and stops at the first folder with the cache file.
RunningCopy runningCopyAt(const std::filesystem::path& executable) {
  RunningCopy copy{executable.string(), true};
  for (auto folder = executable.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    std::error_code error;
    // The error_code form does not throw; a folder that cannot be examined counts as holding no
    // cache file.
    if (std::filesystem::exists(folder / "CMakeCache.txt", error)) {
      copy.distributed = false;
      break;
    }
    // The root is its own parent, so without this the loop would not end.
    if (folder == folder.root_path()) break;
  }
  return copy;
}

RunningCopy runningCopy() {
  const auto executable = process::runningProgram();
  // An unknown executable gives an empty path and distributed == false, so it does not pass for an
  // installed copy.
  if (executable.empty()) return RunningCopy{};
  return runningCopyAt(executable);
}

}  // namespace quendrile::platform
