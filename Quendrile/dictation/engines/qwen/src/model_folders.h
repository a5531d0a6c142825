// Folder and file access of the Qwen model module through descriptors: the folder chain from
// the home folder is walked one real directory at a time (O_NOFOLLOW), and files are opened
// relative to the folder that was checked, so nothing swapped in afterwards is followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"

namespace quendrile::dictation::qwen_files {

// An owned file descriptor, closed on destruction (a failure to close is ignored).
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// Not empty, no "/", not "." or "..".
bool isPlainName(std::string_view name);

struct Chain {
  Fd parent;                 // the folder holding the last one
  Fd folder;                 // the last folder of the chain; invalid when the chain fails
  bool createdLast = false;  // the last folder was made by this call
  bool missing = false;      // the chain failed only because a step does not exist
  explicit operator bool() const { return static_cast<bool>(folder); }
};

// Opens home/<steps...>, each step a real directory (never a link). With `create`, missing
// steps are made owner-only (the private folders' rule). Fails when a step is missing (without
// `create`), is a link or is not a directory, or when a step is not a plain name.
Chain openChain(const std::filesystem::path& home, const std::vector<std::string>& steps,
                bool create);

// Opens `name` in `folder` for reading without following a link and without blocking; true
// only for a regular file, whose size is put in `size`.
Fd openRegular(int folder, const std::string& name, std::int64_t& size);

// The entry is a regular file (not a link) of its size and digest.
bool verifyAt(int folder, const QwenModelFile& file);
// As verifyAt, for an open descriptor.
bool verifyOpened(int fd, std::int64_t size, const QwenModelFile& file);

// Removes `name` in `folder` with everything inside, never following a link (a link is
// removed itself). True when it is gone or was never there.
bool removeTree(int folder, const std::string& name);

}  // namespace quendrile::dictation::qwen_files
