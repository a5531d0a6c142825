#include "platform/testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quendrile::platform::testing {
namespace {

constexpr std::string_view markName = "QUENDRILE_FIXTURE=";

// The NUL-separated entries of a /proc file; empty when it cannot be read.
std::vector<std::string> procEntries(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    entries.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string fixtureTree() {
  const char* tree = std::getenv("QUENDRILE_BINARY_DIR");
  return tree != nullptr ? tree : "";
}

std::vector<FixtureProcess> orphanedFixtures(const std::string& tree) {
  std::vector<FixtureProcess> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    for (const std::string& variable : procEntries(entry.path() / "environ")) {
      if (!variable.starts_with(markName)) continue;
      const std::string value = variable.substr(markName.size());
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos || value.substr(colon + 1) != tree) break;
      const pid_t owner = static_cast<pid_t>(std::atol(value.substr(0, colon).c_str()));
      if (owner <= 0 || owner == getpid() || alive(owner)) break;
      std::string command;
      for (const std::string& argument : procEntries(entry.path() / "cmdline")) {
        command += (command.empty() ? "" : " ") + argument;
      }
      found.push_back(FixtureProcess{pid, owner, command});
      break;
    }
  }
  return found;
}

std::vector<FixtureProcess> endOrphanedFixtures(const std::string& tree) {
  std::vector<FixtureProcess> found = orphanedFixtures(tree);
  for (const auto& process : found) ::kill(process.pid, SIGKILL);
  return found;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv, const std::string& logPath) {
  if (argv.empty()) throw std::runtime_error("no program to start");
  // What a test of this tree killed at its time limit left behind goes before anything new
  // starts.
  static std::once_flag swept;
  std::call_once(swept, [] { endOrphanedFixtures(fixtureTree()); });
  const std::string mark = std::string(markName) + std::to_string(getpid()) + ":" + fixtureTree();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = entry.starts_with(markName);
    for (auto& extra : extraEnv) replaced |= extra.substr(0, extra.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  env.push_back(mark);
  // Started by posix_spawn rather than fork: a fork copies this process's page tables, and every
  // page the parent writes afterwards (a loaded speech model's working memory) takes a
  // copy-on-write fault, which would be measured against whatever the test times. setpriv
  // (util-linux) gives the child its parent-death signal, which posix_spawn cannot set, and then
  // runs the program.
  std::vector<std::string> command = {"setpriv", "--pdeathsig", "KILL", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (auto& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int out = open(logPath.empty() ? "/dev/null" : logPath.c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) throw std::runtime_error("cannot open " + logPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A group of its own: ending the group ends whatever the child started, unless it left.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const int failed = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  if (failed != 0) {
    pid_ = -1;
    throw std::runtime_error(std::string("posix_spawn failed: ") + std::strerror(failed));
  }
}

ChildProcess::~ChildProcess() { terminate(); }

bool ChildProcess::exited() {
  if (status_) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reaped(status);
    return true;
  }
  return false;
}

void ChildProcess::reaped(int status) {
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // While members of the group live, no new process can take its number, so this reaches
  // only what the child left behind.
  ::kill(-pid_, SIGKILL);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void ChildProcess::terminate() {
  if (pid_ <= 0 || exited()) return;
  ::kill(-pid_, SIGTERM);
  if (wait(std::chrono::seconds(1))) return;
  ::kill(-pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped(status);
}

}  // namespace quendrile::platform::testing
