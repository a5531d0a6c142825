// The file side of the model download: the folder, one partial file written in order, its
// length, and the rename into place. Failures throw std::system_error with the system's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quendrile::native {

// One file open at a time. The POSIX implementation is the real one; tests derive from it to
// inject failures such as a full disk.
class ModelFiles {
 public:
  virtual ~ModelFiles();

  // Creates the folder with every missing parent.
  virtual void createDirectories(const std::string& path);
  // Opens `path` for writing, replacing any earlier file there.
  virtual void open(const std::string& path);
  virtual void append(const char* data, std::size_t size);
  // Flushes the file to the disk and closes it.
  virtual void close();
  // Closes the open file, if any, without flushing; never fails.
  virtual void abandon() noexcept;
  virtual std::int64_t size(const std::string& path);
  virtual void rename(const std::string& from, const std::string& to);
  // Deletes the file when it exists; never fails.
  virtual void removeQuietly(const std::string& path) noexcept;

 private:
  int fd_ = -1;
};

}  // namespace quendrile::native
