// What the Qwen engine's tests share: a model folder holding the scripted runner's script, the
// children of this test process, and waiting in real time for another thread.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "helpers/qwen/scripted_runner.h"

namespace quendrile::dictation::testing {

// A model folder for the scripted helper, removed with the object.
class ScriptedModelFolder {
 public:
  explicit ScriptedModelFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("qwen-engine-" + std::to_string(::getpid()) + "-" + name)) {
    std::filesystem::create_directories(path_);
    write("{}");
  }
  ~ScriptedModelFolder() { std::filesystem::remove_all(path_); }
  void write(const std::string& script) const {
    std::ofstream(path_ / qwen::scriptFileName, std::ios::trunc) << script;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The pids of every child of this process (zombies included), from each thread's list.
inline std::set<pid_t> childProcesses() {
  std::set<pid_t> children;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return children;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
    for (pid_t pid; list >> pid;) children.insert(pid);
  }
  ::closedir(tasks);
  return children;
}

// Whether `pid` is a live process (not a zombie).
inline bool isRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits in real time, up to `timeout`, until `done` answers true; answers its last value.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quendrile::dictation::testing
