/*
 * Turns raw float samples on standard input into a JSON list of speaker turns. runHelper drives
 * everything: it starts the watchdog, checks the count, the samples file and both model digests,
 * maps the samples, runs the diarizer and renders its segments. Nothing reaches standard output
 * before the whole answer is ready, so a refusal leaves it empty. Two things can end the process
 * from outside that path: the watchdog thread, and the SIGBUS handler, which has to be in place
 * before the mapping is read.
 */
#include "helpers/diarization/helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "core/note/recording/sha256.h"

namespace quendrile::helpers::diarization {

std::optional<std::int64_t> parseCount(const char* text) {
  if (!text) return std::nullopt;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  // "abc" leaves `end` at the start, and "160000x" leaves it at the x.
  if (end == text || *end != '\0' || errno == ERANGE) return std::nullopt;
  if (value < 1 || value > kMaxSamples) return std::nullopt;
  return value;
}

// Looks at the open descriptor, the same one that is mapped later, not at a path. A count of
// 160000 needs 640000 bytes.
bool acceptableSamplesInput(int fd, std::int64_t count) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  return S_ISREG(status.st_mode) && status.st_uid == ::getuid() &&
         (status.st_mode & 0777) == 0600 && status.st_size == 4 * count;
}

bool isPinned(const std::string& path, std::int64_t size, std::string_view sha256) {
  struct stat status {};
  // lstat does not follow a link, so a link fails the regular-file test even when its target is
  // right.
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != size) {
    return false;
  }
  // The file that is hashed must be the one that was examined: no link now either, and still
  // a regular file of that size.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool pinned = false;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size == size) {
    try {
      pinned = note::local_recording::sha256_hex_of_descriptor(fd) == sha256;
    } catch (const std::exception&) {
      pinned = false;
    }
  }
  ::close(fd);
  return pinned;
}

std::optional<std::string> renderTurns(const std::vector<Segment>& segments, std::int64_t count) {
  // 16 samples make a millisecond, and a part of one counts as whole: 17 samples give 2 ms.
  const std::int64_t totalMs = (count + 15) / 16;
  const std::int64_t limitMs = totalMs + 100;
  std::string text = "{\"schema\":1,\"sampleRate\":16000,\"totalSamples\":";
  text += std::to_string(count);
  text += ",\"turns\":[";
  std::int64_t prevStartMs = -1;
  bool first = true;
  std::map<std::int32_t, std::int64_t> labels;
  for (const Segment& s : segments) {
    // Checked before the casts below, since converting NaN or infinity to an integer is undefined.
    if (!std::isfinite(s.start) || !std::isfinite(s.end) || !std::isfinite(s.confidence)) {
      return std::nullopt;
    }
    if (s.start < 0 || !(s.start < s.end) || s.speaker < 0) return std::nullopt;
    if (s.start < static_cast<float>(prevStartMs) / 1000.0f) return std::nullopt;
    const auto startMs = static_cast<std::int64_t>(std::floor(static_cast<double>(s.start) * 1000));
    const auto endRaw = static_cast<std::int64_t>(std::ceil(static_cast<double>(s.end) * 1000));
    const std::int64_t endMs = std::min(endRaw, totalMs);
    // For 10 s of samples an end near 10050 ms is cut to 10000, while 10200 passes the limit of
    // 10100 and refuses the whole answer. A start at 10000 leaves nothing after the cut and is
    // refused too.
    if (startMs < prevStartMs || endMs <= startMs || endRaw > limitMs) return std::nullopt;
    // A segment outside this range is left out and takes no label, but it has passed the checks
    // above and still moves prevStartMs.
    if (s.confidence > 0 && s.confidence <= 1) {
      auto label = labels.find(s.speaker);
      if (label == labels.end()) {
        if (labels.size() == static_cast<std::size_t>(kMaxSpeakers)) return std::nullopt;
        // Labels follow first appearance: speakers 5, 2, 5, 7 become 1, 2, 1, 3. The size is read
        // before the insertion, hence the + 1.
        label = labels.emplace(s.speaker, static_cast<std::int64_t>(labels.size()) + 1).first;
      }
      if (!first) text += ',';
      first = false;
      text += "{\"startMs\":" + std::to_string(startMs) + ",\"endMs\":" + std::to_string(endMs) +
              ",\"speaker\":\"spk-" + std::to_string(label->second) + "\"}";
    }
    prevStartMs = startMs;
  }
  text += "]}";
  return text;
}

bool startParentWatchdog() {
  const pid_t parent = ::getppid();
  // Parent 1 usually means the real parent is already gone; 0 means it lies outside this PID
  // namespace.
  if (parent < 2) return false;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
  if (fd < 0) return false;
  // The parent may have ended before pidfd_open, and its number may have gone to another process.
  // An unchanged parent proves the descriptor is the right one.
  if (::getppid() != parent) {
    ::close(fd);
    return false;
  }
  try {
    std::thread([fd] {
      pollfd watched{fd, POLLIN, 0};
      (void)::poll(&watched, 1, -1);
      ::_exit(2);
    }).detach();
  } catch (const std::exception&) {
    ::close(fd);
    return false;
  }
  return true;
}

namespace {

// A mapped samples file cut short while it is read faults at the missing pages: that is an
// error exit of the helper, not a crash.
void samplesTruncated(int) {
  // Only write and _exit are called, as both are allowed in a signal handler.
  static const char kWord[] = "diarization_samples_truncated\n";
  (void)!::write(STDERR_FILENO, kWord, sizeof kWord - 1);
  ::_exit(1);
}

bool exitOnTruncatedSamples() {
  struct sigaction action {};
  action.sa_handler = samplesTruncated;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGBUS, &action, nullptr) == 0;
}

// The samples, mapped read-only from standard input.
class MappedSamples {
 public:
  MappedSamples(int fd, std::int64_t count) : bytes_(static_cast<std::size_t>(count) * 4) {
    void* address = ::mmap(nullptr, bytes_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address != MAP_FAILED) address_ = address;
  }
  ~MappedSamples() { release(); }
  MappedSamples(const MappedSamples&) = delete;
  MappedSamples& operator=(const MappedSamples&) = delete;
  const float* data() const { return static_cast<const float*>(address_); }
  // Clearing the address lets the destructor run after an early release without unmapping twice.
  void release() {
    if (address_) ::munmap(address_, bytes_);
    address_ = nullptr;
  }

 private:
  std::size_t bytes_;
  void* address_ = nullptr;
};

}  // namespace

int runHelper(int argc, const char* const* argv, const Pins& pins, const DiarizerFactory& factory) {
  if (argc != 4 || std::strcmp(argv[1], "--models") != 0) return 1;
  if (!startParentWatchdog()) return 1;
  const auto count = parseCount(argv[3]);
  if (!count || !acceptableSamplesInput(STDIN_FILENO, *count)) return 1;
  const std::string models = argv[2];
  if (!isPinned(models + "/segmentation.onnx", kSegmentationBytes, pins.segmentation) ||
      !isPinned(models + "/embedding.onnx", kEmbeddingBytes, pins.embedding)) {
    return 1;
  }
  if (!exitOnTruncatedSamples()) return 1;
  MappedSamples samples(STDIN_FILENO, *count);
  if (!samples.data()) return 1;

  std::optional<std::string> text;
  {
    // The result is declared after the diarizer and so is destroyed before it, as Diarization
    // requires.
    const auto diarizer = factory(models);
    if (!diarizer || diarizer->sampleRate() != 16000) return 1;
    auto result = diarizer->process(samples.data(), static_cast<std::int32_t>(*count));
    samples.release();
    if (!result) return 1;
    // As unsigned numbers, negative counts become huge, so one comparison refuses them too.
    if (static_cast<std::uint32_t>(result->segmentCount()) > kMaxSegments ||
        static_cast<std::uint32_t>(result->speakerCount()) > kMaxSpeakers) {
      return 1;
    }
    auto sorted = result->sortedByStart();
    if (!sorted && result->segmentCount() > 0) return 1;
    text = renderTurns(sorted.value_or(std::vector<Segment>{}), *count);
  }
  if (!text) {
    std::fputs("diarization_invalid_segments\n", stderr);
    return 1;
  }
  if (text->size() > kMaxOutputBytes) return 1;
  std::fwrite(text->data(), 1, text->size(), stdout);
  // Output is buffered, so a failed write may only show at the flush.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
  return 0;
}

}  // namespace quendrile::helpers::diarization
