/*
 * Joins the chunk files of a recording into one audio file. The result is built in a temporary
 * beside the target and renamed over it only when complete, so a failure before that leaves an
 * existing target as it was. A single chunk is copied, or rewritten when it is fragmented; several
 * are joined packet by packet when their formats agree and re-encoded otherwise. Failures come
 * back as short texts, and one deadline is polled through the whole build. The descriptors opened
 * while checking the chunks are the ones read later.
 */
#include "Quendrile/recording/chunk_merger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Quendrile/recording/random_uuid.h"
#include "platform/files/files.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
using platform::media::MediaError;
using platform::media::MediaInterrupted;
using platform::media::UniqueFd;

// 65,536 frames, about 1.4 s at 48 kHz: bounds the memory of a re-encoding and sets how often it
// looks at the deadline.
constexpr std::int64_t kBlockFrames = 1 << 16;

// A length divided by a sample rate of 0 gives infinity or NaN, which must not reach a report.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

// The path made absolute, without dot segments, with every link that exists resolved.
fs::path resolved(const std::string& path) {
  // The target need not exist: weakly_canonical resolves the part of the path that does and
  // appends the rest. Each failing step falls back to the best form reached so far.
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error).lexically_normal();
  if (error) return fs::path(path).lexically_normal();
  const fs::path canonical = fs::weakly_canonical(absolute, error);
  return error ? absolute : canonical;
}

// Device and inode also match two hard links, whose paths differ. False when either file is
// absent, as a new target is.
bool sameFile(const fs::path& a, const fs::path& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A chunk that opened as a non-empty regular file and as audio.
struct Chunk {
  // Declared before `reader` and therefore destroyed after it, because the reader was opened on
  // this descriptor.
  UniqueFd fd;
  std::unique_ptr<platform::media::AudioFileReader> reader;
  // Not finite when the sample rate is 0; callers test the value or pass it through finiteOrZero.
  double seconds() const {
    return static_cast<double>(reader->length()) / reader->format().sampleRate;
  }
};

std::optional<Chunk> openChunk(platform::media::MediaFiles& media, const std::string& path,
                               const ChunkOpener& opener) {
  Chunk chunk{opener(path), nullptr};
  struct stat status {};
  // The order matters: fstat needs a valid descriptor, and the media reader is tried only on a
  // regular file that holds something.
  if (!chunk.fd || ::fstat(chunk.fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size <= 0) {
    return std::nullopt;
  }
  try {
    chunk.reader = media.openReader(chunk.fd.get());
  } catch (const MediaError&) {
    return std::nullopt;
  }
  if (chunk.reader->length() <= 0) return std::nullopt;
  return chunk;
}

// The staged file beside the target, removed on every way out unless it was moved.
class Staged {
 public:
  // `folder` is borrowed and must stay open until the destructor has run, which removes the file
  // through it.
  Staged(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~Staged() {
    fd_.reset();
    // When O_EXCL refused the name, created_ is false and the file that already bears it is left
    // alone.
    if (created_ && !moved_) ::unlinkat(folder_, name_.c_str(), 0);
  }
  Staged(const Staged&) = delete;
  Staged& operator=(const Staged&) = delete;

  bool create() {
    // O_RDWR rather than write-only, because the joined file is read back through the same
    // descriptor to measure it.
    fd_.reset(
        ::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    created_ = static_cast<bool>(fd_);
    return created_;
  }
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  void markMoved() { moved_ = true; }

 private:
  int folder_;
  std::string name_;
  UniqueFd fd_;
  bool created_ = false;
  bool moved_ = false;
};

// Answers nothing on success and the system's error text on failure; running out of time is thrown
// instead. Reads and writes name their offsets, so the copy starts at byte 0 wherever the media
// reader left the descriptor's own position.
std::optional<std::string> copyBytes(int from, int to,
                                     const platform::media::InterruptCheck& interrupted) {
  std::vector<char> buffer(1 << 20);
  off_t offset = 0;
  for (;;) {
    if (interrupted()) throw MediaInterrupted("the copy was interrupted");
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
    // The retry passes the deadline check again, so repeated signals cannot hold the copy beyond
    // its limit.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::string(std::strerror(errno));
    if (got == 0) return std::nullopt;
    ssize_t done = 0;
    // pwrite may take less than asked: of 1,048,576 bytes with 1,000,000 written, the next turn
    // writes the other 48,576 from where the first stopped.
    while (done < got) {
      const ssize_t put =
          ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), offset + done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return std::string(std::strerror(errno));
      done += put;
    }
    offset += got;
  }
}

// Decodes every chunk and encodes the audio again with the writer's settings.
void reencode(platform::media::MediaFiles& media, std::vector<Chunk>& chunks, int output,
              const platform::media::InterruptCheck& interrupted) {
  // One writer takes all the chunks; each write names its own rate and channel count, which is how
  // chunks of different formats end up in one file.
  auto writer = media.createWriter(output, {});
  platform::media::Planes planes;
  std::vector<float> interleaved;
  for (Chunk& chunk : chunks) {
    const int channels = chunk.reader->format().channels;
    for (std::int64_t at = 0; at < chunk.reader->length(); at += kBlockFrames) {
      if (interrupted()) throw MediaInterrupted("the merge was interrupted");
      // The last block is shorter: 150,000 frames are read as 65,536, 65,536 and 18,928.
      const std::int64_t count = std::min(kBlockFrames, chunk.reader->length() - at);
      chunk.reader->read(at, count, planes);
      // Resized for each block so that a short one carries no samples of the block before. In
      // stereo, frame 2 of channel 1 lands at 2 * 2 + 1 = 5.
      interleaved.resize(static_cast<std::size_t>(count * channels));
      for (std::int64_t f = 0; f < count; ++f) {
        for (int c = 0; c < channels; ++c) {
          interleaved[static_cast<std::size_t>(f * channels + c)] =
              planes[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)];
        }
      }
      writer->write(interleaved, chunk.reader->format().sampleRate, channels);
    }
  }
  writer->finish();
}

// Builds the joined audio of several chunks in `staged`.
std::optional<std::string> buildSeveral(platform::media::MediaFiles& media,
                                        const std::vector<std::string>& paths, Staged& staged,
                                        MergeReport& report, const MergeOptions& options,
                                        const platform::media::InterruptCheck& interrupted) {
  // All chunks stay open until the build ends, so a path replaced meanwhile does not change what
  // is joined.
  std::vector<Chunk> chunks;
  std::int64_t skipped = 0;
  double seconds = 0;
  for (const std::string& path : paths) {
    if (interrupted()) return "export_timeout";
    if (auto chunk = openChunk(media, path, options.opener)) {
      seconds += chunk->seconds();
      chunks.push_back(std::move(*chunk));
    } else {
      // An unreadable chunk is counted and passed over; only when none can be read does the merge
      // fail.
      ++skipped;
    }
  }
  if (chunks.empty()) {
    report = {skipped, 0};
    return "all_chunks_unreadable";
  }
  // A provisional length that stands if the join fails: with one of three chunks unreadable and
  // the others 10 s and 5.5 s long, the report is 1 skipped and 15.5 s.
  report = {skipped, finiteOrZero(seconds)};
  if (!staged.create()) return "export_session_failed";

  bool sameFormat = true;
  for (const Chunk& chunk : chunks) {
    // One chunk that differs from the first is enough to send all of them through reencode.
    sameFormat = sameFormat && chunk.reader->format() == chunks.front().reader->format();
  }
  try {
    if (sameFormat) {
      std::vector<int> inputs;
      for (const Chunk& chunk : chunks) inputs.push_back(chunk.fd.get());
      media.joinPackets(inputs, staged.fd(), interrupted);
    } else {
      reencode(media, chunks, staged.fd(), interrupted);
    }
    // The report's length is the joined file's, as every later reader will see it.
    const auto joined = media.openReader(staged.fd());
    report.seconds =
        finiteOrZero(static_cast<double>(joined->length()) / joined->format().sampleRate);
  } catch (const MediaInterrupted&) {
    return "export_timeout";
  } catch (const MediaError& error) {
    return std::string("export_4: ") + error.what();
  }
  return std::nullopt;
}

std::optional<std::string> buildOne(platform::media::MediaFiles& media, const std::string& path,
                                    Staged& staged, MergeReport& report,
                                    const MergeOptions& options,
                                    const platform::media::InterruptCheck& interrupted) {
  const auto chunk = openChunk(media, path, options.opener);
  const double seconds = chunk ? chunk->seconds() : 0;
  // Stricter than for several chunks: a length that is not finite and positive also fails, since
  // there is no other chunk to fall back on.
  if (!chunk || !std::isfinite(seconds) || seconds <= 0) {
    report = {1, 0};
    return "single_chunk_unreadable";
  }
  if (!staged.create()) return "copy_failed: " + std::string(std::strerror(errno));
  try {
    // Both ways keep the encoded audio: packets are joined into a new file or bytes are copied,
    // and nothing is decoded and encoded again.
    if (chunk->reader->fragmented()) {
      // A chunk in fragments (perhaps cut short by a crash) is kept as one indexed file.
      const int inputs[] = {chunk->fd.get()};
      media.joinPackets(inputs, staged.fd(), interrupted);
      const auto joined = media.openReader(staged.fd());
      report = {0,
                finiteOrZero(static_cast<double>(joined->length()) / joined->format().sampleRate)};
      return std::nullopt;
    }
    if (auto failure = copyBytes(chunk->fd.get(), staged.fd(), interrupted)) {
      return "copy_failed: " + *failure;
    }
  } catch (const MediaInterrupted&) {
    return "export_timeout";
  } catch (const MediaError& error) {
    return std::string("copy_failed: ") + error.what();
  }
  // A byte copy lasts as long as its source, so it is not opened again to be measured.
  report = {0, seconds};
  return std::nullopt;
}

}  // namespace

UniqueFd openChunkNoFollow(const std::string& path) {
  try {
    return platform::files::openRegularFile(path);
  } catch (const platform::files::FileError&) {
    // An empty descriptor is what openChunk takes as an unreadable chunk, so the exception ends
    // here.
    return {};
  }
}

namespace ChunkMerger {

std::optional<std::string> merge(platform::media::MediaFiles& media,
                                 const std::vector<std::string>& paths, const std::string& out,
                                 MergeReport& report, const MergeOptions& options) {
  // Returns up to the opening of the folder leave `report` untouched.
  if (paths.empty()) return "no_chunks";
  // The limit covers the whole merge, the opening of the chunks included.
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  // A steady clock keeps the limit independent of changes to the system time.
  const platform::media::InterruptCheck interrupted = [deadline] {
    return std::chrono::steady_clock::now() > deadline;
  };
  const fs::path target = resolved(out);
  for (const std::string& path : paths) {
    const fs::path chunk = resolved(path);
    // Compares paths and file identity, since the final rename would otherwise replace one of the
    // sources.
    if (chunk == target || sameFile(chunk, target)) return "output_is_source";
  }
  // The staged file lives in a descriptor of the target's resolved folder, and the rename
  // and the folder's sync go through that same descriptor.
  UniqueFd folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Being in the target's folder keeps the rename within one directory. Declared after `folder`,
  // it is destroyed first, while the descriptor it removes the file through is still open.
  Staged staged(folder.get(), ".quendrile-merge-" + newUuid() + ".m4a");
  if (!folder) {
    return paths.size() == 1 ? "copy_failed: " + std::string(std::strerror(errno))
                             : "export_session_failed";
  }
  // Starts as a copy, so a build that ends before setting it hands back the caller's values. It is
  // stored before the failure is returned, so the skipped count survives a failed merge.
  MergeReport built = report;
  const auto failure = paths.size() == 1
                           ? buildOne(media, paths.front(), staged, built, options, interrupted)
                           : buildSeveral(media, paths, staged, built, options, interrupted);
  report = built;
  if (failure) return failure;
  // The mode given to openat is narrowed by the umask; this sets it to exactly 0600.
  if (::fchmod(staged.fd(), 0600) != 0) return "file_permissions_failed";
  // Synced before the rename; otherwise a crash could leave the target's name on data that never
  // reached the disk. A failed sync skips the rename, and errno belongs to whichever call failed.
  if (::fsync(staged.fd()) != 0 || ::renameat(folder.get(), staged.name().c_str(), folder.get(),
                                              target.filename().c_str()) != 0) {
    return "finalize_failed: " + std::to_string(errno);
  }
  // The staged name no longer exists, so the destructor must not try to remove it.
  staged.markMoved();
  ::fsync(folder.get());  // the rename is done; a failed folder sync cannot undo it
  return std::nullopt;
}

MergeOutcome mergeChunks(platform::media::MediaFiles& media, const std::vector<std::string>& paths,
                         const std::string& out, const MergeOptions& options) {
  // A fresh report, so a merge refused before it builds anything answers 0 skipped and 0 s.
  MergeReport report;
  auto failure = merge(media, paths, out, report, options);
  return {std::move(failure), report.skipped, finiteOrZero(report.seconds)};
}

}  // namespace ChunkMerger
}  // namespace quendrile::recording
