// Proof that a recording path names the one merged file of a recording beneath the
// recordings root, through no link, and that the file is unchanged: a lease with the file's
// digest and a source version binding content, identity and modification time.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Quendrile/dictation/engines/recording_cancellation.h"
#include "core/names/names.h"
#include "platform/media/unique_fd.h"

namespace quendrile::recording {

using dictation::RecordingCancellation;

enum class RecordingSourceError : std::uint8_t { badPath, sourceChanged, cancelled };
constexpr auto name_table(names::Of<RecordingSourceError>) {
  return names::table<RecordingSourceError>({{RecordingSourceError::badPath, "badPath"},
                                             {RecordingSourceError::sourceChanged, "sourceChanged"},
                                             {RecordingSourceError::cancelled, "cancelled"}});
}

// Opens a checked recording file again for reading, no link followed at its end: a descriptor,
// or -1 with errno set. Recording jobs read through it; tests give one that fails.
using OpenRecording = std::function<int(const std::filesystem::path&)>;
int openRecordingFile(const std::filesystem::path& path);

// What the validator throws.
class RecordingSourceFailure : public std::exception {
 public:
  explicit RecordingSourceFailure(RecordingSourceError error) : error_(error) {}
  RecordingSourceError error() const { return error_; }
  // The error's name.
  const char* what() const noexcept override { return names::of(error_).data(); }

 private:
  RecordingSourceError error_;
};

class RecordingSourceValidator {
 public:
  // One state of one file, from its status record.
  struct Metadata {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanos = 0;
    friend bool operator==(const Metadata&, const Metadata&) = default;
  };

  struct Lease {
    std::filesystem::path url;
    std::string sourceVersion;  // "sha256:" + 64 lower-case hexadecimal digits
    std::string audioSha256;
    std::int64_t byteCount = 0;
    Metadata metadata;
  };

  // `recordingsRoot` is taken as given, dot segments removed: the owner passes it with the
  // links of the home folder already resolved, since no link is accepted below the root's
  // parent.
  explicit RecordingSourceValidator(const std::filesystem::path& recordingsRoot);

  // Proves `path` is "<root>/<recordingId>/recording.m4a", hashes it unless the cached entry
  // has the same metadata, and checks `expectedVersion` when given. Throws
  // RecordingSourceFailure.
  Lease inspect(const std::string& path, const std::string& recordingId,
                const std::optional<std::string>& expectedVersion,
                const RecordingCancellation& cancellation);

  // Proves the file is still the one of `lease`, without hashing. Throws
  // RecordingSourceFailure.
  void validate(const Lease& lease, const std::string& path, const std::string& recordingId);

  // How many times a file was hashed (diagnostics and tests).
  std::uint64_t hashes() const { return hashes_; }
  // Runs before each block is added while hashing, with the block's index (tests only).
  void setBlockHookForTesting(std::function<void(std::int64_t)> hook) {
    blockHook_ = std::move(hook);
  }

 private:
  struct Cached {
    Metadata metadata;
    std::string sourceVersion;
    std::string audioSha256;
  };

  std::filesystem::path checkedURL(const std::string& path, const std::string& recordingId) const;
  std::pair<platform::media::UniqueFd, Metadata> openedMetadata(
      const std::filesystem::path& url) const;

  std::filesystem::path root_;
  std::optional<Cached> cached_;
  std::uint64_t hashes_ = 0;
  std::function<void(std::int64_t)> blockHook_;
};

}  // namespace quendrile::recording
