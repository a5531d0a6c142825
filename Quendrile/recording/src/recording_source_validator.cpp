/*
 * Proves that a path names the one audio file allowed for a recording and ties later work to the
 * file found there. inspect checks the path, opens the file, hashes its content through the
 * descriptor and returns a lease with a version string and the file's metadata. validate walks the
 * path again and compares metadata with the lease, without hashing. A single cached entry lets a
 * repeated inspect of an unchanged file skip the hash. No lock guards that entry, so calls to
 * inspect must not overlap.
 */
#include "Quendrile/recording/recording_source_validator.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "Quendrile/recording/recording_window.h"
#include "core/note/recording/limits.h"
#include "core/note/recording/sha256.h"

namespace quendrile::recording {
namespace {

constexpr const char* kFileName = "recording.m4a";

[[noreturn]] void fail(RecordingSourceError error) { throw RecordingSourceFailure(error); }

// The path without "." segments, repeated or trailing slashes (no ".." can reach here).
std::filesystem::path standardized(const std::filesystem::path& path) {
  // lexically_normal keeps a trailing slash as an empty last name, so "/a/b/" has no filename and
  // its parent_path "/a/b" is wanted. The root itself has no filename either and is returned as it
  // is.
  std::filesystem::path out = path.lexically_normal();
  if (out.has_filename() || out == out.root_path()) return out;
  return out.parent_path();
}

bool existsAndIsNoLink(const std::filesystem::path& path) {
  // lstat describes the link itself where stat would follow it. A missing entry also yields false.
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode);
}

RecordingSourceValidator::Metadata metadataOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::int64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec),
          static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

// Covers the metadata as well as the audio, so a copy with the same bytes but another inode gets
// another version. Changing the fields or their order changes each version string, and an
// expectedVersion kept from before no longer matches.
std::string sourceVersionOf(const std::string& audioSha256,
                            const RecordingSourceValidator::Metadata& m) {
  const std::string text = std::string(RecordingWindow::algorithmVersion) + ":" + audioSha256 +
                           ":" + std::to_string(m.device) + ":" + std::to_string(m.inode) + ":" +
                           std::to_string(m.size) + ":" + std::to_string(m.mtimeSeconds) + ":" +
                           std::to_string(m.mtimeNanos);
  return "sha256:" + note::local_recording::sha256_hex(text);
}

}  // namespace

int openRecordingFile(const std::filesystem::path& path) {
  // The caller owns the raw descriptor, or gets -1. O_NOFOLLOW refuses a link in the last
  // component only; the folders above are checkedURL's concern.
  return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

RecordingSourceValidator::RecordingSourceValidator(const std::filesystem::path& recordingsRoot)
    : root_(standardized(recordingsRoot)) {}

std::filesystem::path RecordingSourceValidator::checkedURL(const std::string& path,
                                                           const std::string& recordingId) const {
  // Tested before use because the id becomes a folder name in the expected path below.
  if (!note::local_recording::is_recording_id(recordingId)) fail(RecordingSourceError::badPath);
  if (path.empty() || path.front() != '/') fail(RecordingSourceError::badPath);
  // Looks at the pieces as given: normalising first would fold "a/../b" into "b" and hide the step
  // upwards.
  for (const auto& piece : std::filesystem::path(path)) {
    if (piece == "." || piece == "..") fail(RecordingSourceError::badPath);
  }
  // With root /data/rec and id X the one accepted file is /data/rec/X/recording.m4a; a doubled
  // slash in the given path still matches, as both sides are standardized.
  const std::filesystem::path expected = standardized(root_ / recordingId / kFileName);
  if (standardized(path).string() != expected.string()) fail(RecordingSourceError::badPath);
  for (const auto& level : {root_.parent_path(), root_, expected.parent_path(), expected}) {
    if (!existsAndIsNoLink(level)) fail(RecordingSourceError::badPath);
  }
  // realpath also resolves the folders above the root's parent, which the loop does not test. A
  // result that differs from the expected text means a link somewhere on the way. The buffer comes
  // from malloc, hence free.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(expected.c_str(), nullptr),
                                                             &std::free);
  if (!resolved || expected.string() != resolved.get()) fail(RecordingSourceError::badPath);
  return expected;
}

std::pair<platform::media::UniqueFd, RecordingSourceValidator::Metadata>
RecordingSourceValidator::openedMetadata(const std::filesystem::path& url) const {
  platform::media::UniqueFd fd(::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) fail(RecordingSourceError::badPath);
  struct stat status {};
  // Asked of the descriptor, not the path, so the metadata describes the very file that was opened
  // even if the name is replaced meanwhile. Empty files, folders and devices are refused.
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    fail(RecordingSourceError::badPath);
  }
  return {std::move(fd), metadataOf(status)};
}

RecordingSourceValidator::Lease RecordingSourceValidator::inspect(
    const std::string& path, const std::string& recordingId,
    const std::optional<std::string>& expectedVersion, const RecordingCancellation& cancellation) {
  if (cancellation.isCancelled()) fail(RecordingSourceError::cancelled);
  const std::filesystem::path url = checkedURL(path, recordingId);
  auto [fd, m] = openedMetadata(url);
  std::string sourceVersion;
  std::string audioSha256;
  // A hit rests on the metadata alone; the content is not read again.
  if (cached_ && cached_->metadata == m) {
    sourceVersion = cached_->sourceVersion;
    audioSha256 = cached_->audioSha256;
  } else {
    ++hashes_;
    std::int64_t block = 0;
    try {
      // Throwing from the callback is how a cancel leaves a long hash early.
      audioSha256 = note::local_recording::sha256_hex_of_descriptor(fd.get(), [&] {
        if (blockHook_) blockHook_(block);
        ++block;
        if (cancellation.isCancelled()) fail(RecordingSourceError::cancelled);
      });
    } catch (const std::system_error&) {
      fail(RecordingSourceError::badPath);
    }
    struct stat after {};
    // Metadata that moved during the hash means the digest may mix old and new content.
    if (::fstat(fd.get(), &after) != 0 || !(metadataOf(after) == m)) {
      fail(RecordingSourceError::sourceChanged);
    }
    try {
      // The descriptor stays readable after its name is removed or turned into a link, so the path
      // is walked once more. It was good a moment ago, so a failure now is reported as a change.
      checkedURL(path, recordingId);
    } catch (const RecordingSourceFailure&) {
      fail(RecordingSourceError::sourceChanged);
    }
    sourceVersion = sourceVersionOf(audioSha256, m);
    // Stored only after both checks, so an interrupted hash leaves the earlier entry in place. A
    // cancel or version mismatch below keeps the new entry for the next call.
    cached_ = Cached{m, sourceVersion, audioSha256};
  }
  if (cancellation.isCancelled()) fail(RecordingSourceError::cancelled);
  if (expectedVersion && *expectedVersion != sourceVersion)
    fail(RecordingSourceError::sourceChanged);
  return Lease{url, sourceVersion, audioSha256, m.size, m};
}

// A path that no longer passes surfaces as badPath, a different or altered file as sourceChanged;
// callers that want one answer must merge them.
void RecordingSourceValidator::validate(const Lease& lease, const std::string& path,
                                        const std::string& recordingId) {
  const std::filesystem::path url = checkedURL(path, recordingId);
  if (url != lease.url) fail(RecordingSourceError::sourceChanged);
  const auto [fd, m] = openedMetadata(url);
  if (!(m == lease.metadata)) fail(RecordingSourceError::sourceChanged);
}

}  // namespace quendrile::recording
