/*
 * Builds awkward file system entries for tests and times a reader against them. Each maker puts
 * one kind at the given path and answers whether it succeeded; the huge, link and other-owner
 * kinds start from valid content, so a refusal can only come from how the entry is stored.
 * returnsWithin runs the reader on a second thread and frees it if it hangs on a pipe, so a
 * failing reader costs a test result and not a stuck run.
 */
#include "platform/files/testing/hostile_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

namespace quendrile::platform::files::testing {

namespace {

void write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The stream buffers, so a failed write may show only at the flush.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// An id that no account on a test machine uses.
constexpr uid_t kOtherUser = 65534;

}  // namespace

std::vector<HostileFile> hostileFiles() {
  return {
      {"deep",
       [](const std::string& path, const std::string&) {
         write(path, std::string(32000, '[') + std::string(32000, ']'));
         return true;
       }},
      {"huge",
       [](const std::string& path, const std::string& valid) {
         // Sparse: 512 MiB that take no room and no time to make.
         write(path, valid);
         // Extending by truncate keeps the valid text at the start and leaves a hole that reads as
         // zeros.
         return ::truncate(path.c_str(), 512LL << 20) == 0;
       }},
      {"fifo", [](const std::string& path,
                  const std::string&) { return ::mkfifo(path.c_str(), 0600) == 0; }},
      {"link",
       [](const std::string& path, const std::string& valid) {
         const std::string target = path + ".target";
         write(target, valid);
         return ::symlink(target.c_str(), path.c_str()) == 0;
       }},
      {"other owner",
       [](const std::string& path, const std::string& valid) {
         // Asked before writing, so that nothing is left at the path when the kind cannot be made.
         if (::geteuid() != 0) return false;
         write(path, valid);
         return ::chown(path.c_str(), kOtherUser, kOtherUser) == 0;
       }},
      {"invalid UTF-8",
       [](const std::string& path, const std::string& valid) {
         // A member name holding a byte that starts no UTF-8 sequence, ahead of valid members.
         write(path, "{\"\xff\":0," + valid.substr(valid.find('{') + 1));
         return true;
       }},
      {"folder", [](const std::string& path,
                    const std::string&) { return ::mkdir(path.c_str(), 0700) == 0; }},
  };
}

bool returnsWithin(std::chrono::milliseconds limit, const std::string& path,
                   const std::function<void()>& read) {
  // The task keeps an exception from `read` in its future, where it is not rethrown; a caller that
  // needs the outcome records it inside `read`.
  std::packaged_task<void()> task(read);
  std::future<void> done = task.get_future();
  std::thread reader(std::move(task));
  // Settled before the loop below, so a reader that had to be released still counts as late.
  const bool inTime = done.wait_for(limit) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    // Without a reader on the pipe this non-blocking open fails at once and is tried again after
    // 50 ms; with one waiting it succeeds, and the close then gives that reader an end of file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  return inTime;
}

}  // namespace quendrile::platform::files::testing
