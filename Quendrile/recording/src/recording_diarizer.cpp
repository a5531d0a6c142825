#include "Quendrile/recording/recording_diarizer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <semaphore>
#include <thread>

#include "Quendrile/recording/random_uuid.h"
#include "Quendrile/recording/recording_window.h"
#include "core/json/json.h"
#include "helpers/diarization/model_pins.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/media/unique_fd.h"
#include "platform/process/child_process.h"

extern char** environ;

namespace quendrile::recording {

namespace local = note::local_recording;
using dictation::RecordingCancellation;
using platform::media::UniqueFd;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kCancelled = "diarization_cancelled";

[[noreturn]] void fail(RecordingSourceError error) { throw RecordingSourceFailure(error); }
[[noreturn]] void fail(const std::string& code) { throw RecordingDiarizer::Failure{code}; }

void throwIfCancelled(const RecordingCancellation& token) {
  if (token.isCancelled()) fail(RecordingSourceError::cancelled);
}

// A signal through the pidfd, safe from any thread: the pidfd names only this child, even
// once it has exited.
void signalThrough(int pidfd, int signo) {
  if (pidfd >= 0) (void)::syscall(SYS_pidfd_send_signal, pidfd, signo, nullptr, 0);
}

constexpr std::chrono::milliseconds kNoWait{0};

// The bound on the final wait for the helper. By then it has exited, or it was sent SIGKILL
// after its grace second; SIGKILL ends a process as soon as it leaves the kernel, so its exit
// takes milliseconds, and even the teardown of a helper at its 1 GiB ceiling on a loaded machine
// stays well inside five seconds. A helper still there after that sleeps uninterruptibly in the
// kernel (a hung file system), and waiting longer would only hold the queue.
constexpr std::chrono::milliseconds kReapWait{5000};

// Waits up to `timeout` for the pidfd to become readable (the child exited).
bool exitedWithin(int pidfd, std::chrono::milliseconds timeout) {
  pollfd watched{pidfd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&watched, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// The exit status of a child that has exited or is being killed, waiting at most `bound` for
// its exit. Nothing when it has not exited by then, or when it cannot be reaped: another waiter
// took it, or SIGCHLD is ignored and the kernel reaped it. Its status is then unknown, and a
// reap that failed once the child is gone never succeeds later.
std::optional<int> reapWithin(platform::process::Child& child, std::chrono::milliseconds bound) {
  if (std::optional<int> status = child.tryWait()) return status;
  if (!exitedWithin(child.pidfd(), bound)) return std::nullopt;
  return child.tryWait();
}

std::filesystem::path temporaryFolder(const std::filesystem::path& chosen) {
  if (!chosen.empty()) return chosen;
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

// The samples file: private (0600) and without a name, so that it lives only as open
// descriptors and nothing is left behind however the attempt ends.
UniqueFd createSamplesFile(const std::filesystem::path& folder, bool named) {
  if (!named) {
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd) {
      if (::fchmod(fd.get(), 0600) != 0) fail("diarization_storage");
      return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail("diarization_storage");
  }
  const std::filesystem::path path = folder / ("qd-diar-" + newUuid() + ".pcm");
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) fail("diarization_storage");
  if (::fchmod(fd.get(), 0600) != 0 || ::unlink(path.c_str()) != 0) {
    fd.reset();
    (void)::unlink(path.c_str());
    fail("diarization_storage");
  }
  return fd;
}

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("diarization_failed");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The helper's standard output, collected on a global queue.
struct OutputCapture {
  std::mutex lock;
  std::string bytes;
  bool tooLarge = false;
  std::counting_semaphore<1> finished{0};

  void read(UniqueFd handle) {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(handle.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard guard(lock);
      if (bytes.size() + static_cast<std::size_t>(n) > RecordingDiarizer::kMaxOutputBytes) {
        tooLarge = true;
        break;
      }
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    handle.reset();
    finished.release();
  }
};

std::optional<std::int64_t> integerOf(const json::Tree& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

class RecordingDiarizer::Attempt {
 public:
  std::shared_ptr<RecordingCancellation> token = std::make_shared<RecordingCancellation>();

  // Makes the running child's pidfd reachable by cancel; -1 takes it back.
  // A cancel that came while the child was being started reaches it here.
  void publish(int pidfd) {
    std::lock_guard guard(lock_);
    pidfd_ = pidfd;
    if (token->isCancelled()) signalThrough(pidfd_, SIGTERM);
  }
  void cancel() {
    std::lock_guard guard(lock_);
    token->cancel();
    signalThrough(pidfd_, SIGTERM);
  }

 private:
  std::mutex lock_;
  int pidfd_ = -1;
};

std::chrono::milliseconds RecordingDiarizer::standardDeadline(std::int64_t samples) {
  const double seconds = std::clamp(3.0 * static_cast<double>(samples) / 16000.0, 90.0, 1800.0);
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
}

std::optional<std::int64_t> RecordingDiarizer::procfsResidentSize(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  if (!(statm >> size >> resident)) return std::nullopt;
  return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

std::string RecordingDiarizer::modelVersion() { return helpers::diarization::kModelVersion; }

std::variant<std::vector<local::DiarizationTurn>, RecordingDiarizer::Failure>
RecordingDiarizer::validateHelperResult(std::string_view bytes, std::int64_t totalSamples) {
  const Failure protocol{"diarization_protocol"};
  if (bytes.size() > kMaxOutputBytes) return protocol;
  json::Tree root;
  try {
    root = json::parse_tree(bytes);
  } catch (const std::exception&) {
    return protocol;
  }
  if (!root.is_object() || root.size() != 4) return protocol;
  const auto member = [&](const char* key) -> const json::Tree* {
    const auto found = root.find(key);
    return found == root.end() ? nullptr : &*found;
  };
  const json::Tree* schema = member("schema");
  const json::Tree* rate = member("sampleRate");
  const json::Tree* total = member("totalSamples");
  const json::Tree* turns = member("turns");
  if (!schema || integerOf(*schema) != 1 || !rate || integerOf(*rate) != 16000) return protocol;
  if (!total || !total->is_number()) return protocol;
  if (total->is_number_float()) {
    const double value = total->get<double>();
    if (!std::isfinite(value) || std::trunc(value) != static_cast<double>(totalSamples)) {
      return protocol;
    }
  } else if (integerOf(*total) != totalSamples) {
    return protocol;
  }
  if (!turns || !turns->is_array() || turns->size() > 8192) return protocol;

  const std::int64_t totalMs = (totalSamples + 15) / 16;
  std::int64_t prevStart = -1;
  std::map<std::string, std::int64_t> labels;
  static const std::regex speakerPattern("^spk-[1-9][0-9]*$");
  std::vector<local::DiarizationTurn> result;
  for (const json::Tree& turn : *turns) {
    if (!turn.is_object() || turn.size() != 3) return protocol;
    const auto start = turn.find("startMs");
    const auto end = turn.find("endMs");
    const auto speaker = turn.find("speaker");
    if (start == turn.end() || end == turn.end() || speaker == turn.end()) return protocol;
    const auto startMs = integerOf(*start);
    const auto endMs = integerOf(*end);
    if (!startMs || !endMs || !speaker->is_string()) return protocol;
    const std::string text = speaker->get<std::string>();
    if (!std::regex_match(text, speakerPattern)) return protocol;
    errno = 0;
    const long long k = std::strtoll(text.c_str() + 4, nullptr, 10);
    if (errno == ERANGE || k > 32) return protocol;
    if (*startMs < prevStart || *startMs < 0 || *startMs >= *endMs || *endMs > totalMs) {
      return protocol;
    }
    if (!labels.contains(text)) {
      if (k != static_cast<std::int64_t>(labels.size()) + 1) return protocol;
      labels.emplace(text, k);
    }
    prevStart = *startMs;
    result.push_back(
        {static_cast<std::uint64_t>(*startMs), static_cast<std::uint64_t>(*endMs), text});
  }
  return result;
}

RecordingDiarizer::RecordingDiarizer(const std::filesystem::path& recordingsRoot,
                                     std::filesystem::path helper, std::filesystem::path models)
    : RecordingDiarizer(recordingsRoot, std::move(helper), std::move(models), Limits{}) {}

RecordingDiarizer::RecordingDiarizer(const std::filesystem::path& recordingsRoot,
                                     std::filesystem::path helper, std::filesystem::path models,
                                     Limits limits,
                                     std::shared_ptr<platform::media::MediaFiles> media)
    : queue_(std::make_unique<dispatch::SerialQueue>("com.zembo.quendrile.recording-diarization",
                                                     dispatch::QualityOfService::utility)),
      validator_(recordingsRoot),
      helper_(std::move(helper)),
      models_(std::move(models)),
      limits_(std::move(limits)),
      media_(media ? std::move(media) : platform::media::makeMediaFiles()) {}

RecordingDiarizer::~RecordingDiarizer() {
  alive_.reset();
  if (active_) active_->second->cancel();
  queue_.reset();
}

bool RecordingDiarizer::isAvailable() const {
  if (::access(helper_.c_str(), X_OK) != 0) return false;
  struct stat helperStatus {};
  if (::stat(helper_.c_str(), &helperStatus) != 0 || !S_ISREG(helperStatus.st_mode)) return false;
  for (const auto& [name, size] : {std::pair{"segmentation.onnx", kSegmentationBytes},
                                   std::pair{"embedding.onnx", kEmbeddingBytes}}) {
    struct stat status {};
    const std::string path = (models_ / name).string();
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != size) {
      return false;
    }
  }
  return true;
}

void RecordingDiarizer::start(Request request, Completion completion) {
  assert(dispatch::isMainThread());
  if (active_) return completion(Failure{"diarization_busy"});
  if (!isAvailable()) return completion(Failure{"diarization_unavailable"});
  auto attempt = std::make_shared<Attempt>();
  active_.emplace(request.recordingId, attempt);
  std::weak_ptr<bool> alive = alive_;
  queue_->async([this, alive, attempt, request = std::move(request),
                 completion = std::move(completion)]() mutable {
    Result result = run(request, *attempt);
    dispatch::mainQueue().async([this, alive, attempt, completion = std::move(completion),
                                 result = std::move(result)]() mutable {
      if (!alive.expired() && active_ && active_->second == attempt) active_.reset();
      if (attempt->token->isCancelled()) return completion(Failure{kCancelled});
      completion(std::move(result));
    });
  });
}

void RecordingDiarizer::cancel(const std::string& recordingId) {
  assert(dispatch::isMainThread());
  if (active_ && active_->first == recordingId) active_->second->cancel();
}

void RecordingDiarizer::cancelActive() {
  assert(dispatch::isMainThread());
  if (active_) active_->second->cancel();
}

RecordingDiarizer::Result RecordingDiarizer::run(const Request& request, Attempt& attempt) {
  RecordingCancellation& token = *attempt.token;
  try {
    // 1-3. The file the caller means, unchanged.
    const auto lease =
        validator_.inspect(request.path, request.recordingId, request.sourceVersion, token);
    throwIfCancelled(token);
    validator_.validate(lease, request.path, request.recordingId);

    // 4-5. Its format and length in 16 kHz samples.
    // A recording that cannot be opened fails the attempt like one that cannot be read.
    UniqueFd file(limits_.openRecording(lease.url));
    if (!file) fail("diarization_failed");
    auto reader = media_->openReader(file.get());
    const double rate = reader->format().sampleRate;
    const int channels = reader->format().channels;
    const std::int64_t frames = reader->length();
    if (channels < 1 || channels > 2 || !std::isfinite(rate) || rate < 8000 || rate > 96000 ||
        frames < 1) {
      fail(RecordingSourceError::badPath);
    }
    const auto samples =
        static_cast<std::int64_t>(std::floor(static_cast<double>(frames) * 16000.0 / rate));
    if (samples < 1 || samples > kMaxSamples) fail("diarization_too_long");

    // 6-8. The samples, block by block, into the nameless file.
    UniqueFd writing =
        createSamplesFile(temporaryFolder(limits_.temporaryFolder), limits_.namedSamplesFile);
    for (std::int64_t block = 0; block < samples; block += RecordingWindow::maxSamples) {
      throwIfCancelled(token);
      auto decoded = RecordingWindow::decodeSpan(*reader, block);
      if (std::holds_alternative<RecordingWindow::Unusable>(decoded)) {
        fail(RecordingSourceError::badPath);
      }
      if (std::holds_alternative<RecordingWindow::Changed>(decoded)) {
        fail(RecordingSourceError::sourceChanged);
      }
      if (std::holds_alternative<RecordingWindow::ReaderFailure>(decoded)) {
        fail("diarization_failed");
      }
      auto& span = std::get<RecordingWindow::Span>(decoded);
      if (span.totalSamples != samples) fail(RecordingSourceError::sourceChanged);
      throwIfCancelled(token);
      for (float& sample : span.samples) {
        if (!std::isfinite(sample)) fail(RecordingSourceError::badPath);
        sample = std::clamp(sample, -1.0f, 1.0f);
      }
      writeAll(writing.get(), reinterpret_cast<const char*>(span.samples.data()),
               span.samples.size() * sizeof(float));
    }
    if (::fdatasync(writing.get()) != 0) fail("diarization_failed");

    // 9. The helper's standard input: a second descriptor at offset 0.
    UniqueFd input(::fcntl(writing.get(), F_DUPFD_CLOEXEC, 0));
    if (!input) fail("diarization_storage");
    if (::lseek(input.get(), 0, SEEK_SET) != 0) fail("diarization_storage");
    writing.reset();

    // 10-12. Still the same file; the helper.
    validator_.validate(lease, request.path, request.recordingId);
    throwIfCancelled(token);
    const std::string bytes = execute(input.get(), samples, attempt);
    input.reset();

    // 13-16. The file kept its identity while the helper ran; its answer.
    try {
      validator_.validate(lease, request.path, request.recordingId);
    } catch (const RecordingSourceFailure&) {
      fail(RecordingSourceError::sourceChanged);
    }
    throwIfCancelled(token);
    auto turns = validateHelperResult(bytes, samples);
    if (const auto* failure = std::get_if<Failure>(&turns)) return *failure;
    local::DiarizationResult result;
    result.recording_id = request.recordingId;
    result.audio_sha256 = lease.audioSha256;
    result.source_version = lease.sourceVersion;
    result.algorithm_version = kAlgorithmVersion;
    result.model_version = modelVersion();
    result.total_samples = static_cast<std::uint64_t>(samples);
    result.turns = std::move(std::get<0>(turns));
    return result;
  } catch (const RecordingSourceFailure& failure) {
    switch (failure.error()) {
      case RecordingSourceError::badPath:
        return Failure{"bad_path"};
      case RecordingSourceError::sourceChanged:
        return Failure{"source_changed"};
      case RecordingSourceError::cancelled:
        return Failure{kCancelled};
    }
    return Failure{"diarization_failed"};
  } catch (const Failure& failure) {
    return failure;
  } catch (const std::exception&) {
    return Failure{"diarization_failed"};
  }
}

std::string RecordingDiarizer::execute(int input, std::int64_t samples, Attempt& attempt) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) fail("diarization_failed");
  UniqueFd readEnd(pipe[0]);
  UniqueFd writeEnd(pipe[1]);
  auto capture = std::make_shared<OutputCapture>();
  platform::process::SpawnOptions options;
  options.argv = {helper_.string(), "--models", models_.string(), std::to_string(samples)};
  for (char** entry = environ; entry && *entry; ++entry) options.environment.emplace_back(*entry);
  options.standardInput = input;
  options.standardOutput = writeEnd.get();
  throwIfCancelled(*attempt.token);

  std::optional<platform::process::Child> child;
  try {
    child.emplace(platform::process::Child::spawn(options));
  } catch (const std::exception&) {
    fail("diarization_unavailable");
  }
  attempt.publish(child->pidfd());
  writeEnd.reset();
  dispatch::globalQueue(dispatch::QualityOfService::utility)
      .async([capture, handle = std::make_shared<UniqueFd>(std::move(readEnd))]() mutable {
        capture->read(std::move(*handle));
      });

  // Polls until the child ends, or a cancel, the deadline or the memory ceiling stops it. A
  // child counts as ended once its pidfd says so, whether or not it can be reaped.
  const auto ended = [&child] {
    return child->tryWait().has_value() || exitedWithin(child->pidfd(), kNoWait);
  };
  const auto deadline = Clock::now() + limits_.deadline(samples);
  std::optional<std::string> code;
  int unreadable = 0;
  while (!ended()) {
    if (attempt.token->isCancelled()) {
      code = kCancelled;
      break;
    }
    if (Clock::now() >= deadline) {
      code = "diarization_timeout";
      break;
    }
    const auto resident = limits_.residentSize(child->pid());
    if (!resident) {
      if (++unreadable >= 10) {
        code = "diarization_resource_limit";
        break;
      }
    } else {
      unreadable = 0;
      if (*resident > limits_.residentBytes) {
        code = "diarization_resource_limit";
        break;
      }
    }
    (void)exitedWithin(child->pidfd(), limits_.pollInterval);
  }
  if (code && !ended()) {
    signalThrough(child->pidfd(), SIGTERM);
    if (!exitedWithin(child->pidfd(), limits_.terminateGrace)) {
      signalThrough(child->pidfd(), SIGKILL);
    }
  }
  const std::optional<int> status = reapWithin(*child, kReapWait);
  attempt.publish(-1);
  if (!status && !exitedWithin(child->pidfd(), kNoWait)) {
    // Still there after SIGKILL: a thread of its own waits for it, so the queue moves on.
    std::thread([orphan = std::move(*child)]() mutable { orphan.kill(); }).detach();
  }
  child.reset();

  throwIfCancelled(*attempt.token);
  if (code) fail(*code);
  if (!status || *status != 0 || !capture->finished.try_acquire_for(limits_.outputWait)) {
    fail("diarization_failed");
  }
  std::lock_guard guard(capture->lock);
  if (capture->tooLarge || capture->bytes.empty()) fail("diarization_failed");
  return capture->bytes;
}

}  // namespace quendrile::recording
