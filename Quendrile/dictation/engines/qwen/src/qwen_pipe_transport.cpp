/*
 * Runs a helper process and exchanges one transcription at a time with it over its standard input
 * and output. transcribe claims the transport and gives the request a number; exchange starts a
 * helper if none is alive, sends a JSON frame followed by raw samples and reads one frame back.
 * Cancels and deadlines work from other threads: they record the request number, detach the helper
 * under lock_ and terminate it after releasing the lock. The blocked request then fails, and
 * transcribe turns that failure into cancelled or timedOut by looking at the recorded numbers. A
 * helper that served a failed request is not used again.
 */
#include "Quendrile/dictation/engines/qwen/qwen_pipe_transport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/json/json.h"
#include "helpers/qwen/frames.h"
#include "platform/dispatch/main_queue.h"

extern char** environ;

namespace quendrile::dictation {

namespace {

std::string failureText(QwenPipeTransport::FailureKind kind) {
  return "Qwen helper: " + std::string(names::of(kind));
}

using Failure = QwenPipeTransport::Failure;
using FailureKind = QwenPipeTransport::FailureKind;

}  // namespace

QwenPipeTransport::Failure::Failure(FailureKind kind) : QwenFailure(kind, failureText(kind)) {}

// A descriptor shared by the transport and a request in flight: detaching the helper drops the
// transport's reference, and the descriptor closes only when the request is done with it, so a
// blocked read never sees its number reused.
struct QwenPipeTransport::Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same number twice.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

namespace {

// Reads a four-byte header and then the payload length it gives. A stream that ends early is
// reported as crashed; a refused length, bad JSON or a value other than an object is malformed.
json::Held readFrame(int fd) {
  unsigned char header[4];
  if (qwen::readExactly(fd, header, 4) != qwen::ReadEnd::complete) {
    throw Failure(FailureKind::crashed);
  }
  const auto length = qwen::payloadLength(header);
  if (!length) throw Failure(FailureKind::malformed);
  std::string payload(*length, '\0');
  if (qwen::readExactly(fd, payload.data(), payload.size()) != qwen::ReadEnd::complete) {
    throw Failure(FailureKind::crashed);
  }
  try {
    json::Held value = json::parse_held(payload);
    if (value.kind != json::Kind::Object) throw Failure(FailureKind::malformed);
    return value;
  } catch (const json::Error&) {
    throw Failure(FailureKind::malformed);
  }
}

void writeBytes(int fd, std::string_view bytes) {
  if (const int error = qwen::writeAll(fd, bytes)) {
    throw std::system_error(error, std::generic_category(), "write to the Qwen helper");
  }
}

// Gives nullptr for an absent key and for a value of another kind. The pointer reaches into the
// object and is valid only as long as the object is.
const std::string* stringMember(const json::Held& object, std::string_view key) {
  const json::Held* value = object.find(key);
  return value != nullptr && value->kind == json::Kind::String ? &value->string : nullptr;
}

// A relative path is refused. stat follows links, so a link to an executable regular file is
// accepted.
bool isExecutableFile(const std::string& path) {
  struct stat info;
  return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &info) == 0 &&
         S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> ownEnvironment() {
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    out.emplace_back(*entry);
  }
  return out;
}

}  // namespace

// The timers use weak_from_this, which works only for an object owned by a shared_ptr, so
// instances are made here.
std::shared_ptr<QwenPipeTransport> QwenPipeTransport::make(Options options) {
  return std::shared_ptr<QwenPipeTransport>(new QwenPipeTransport(std::move(options)));
}

QwenPipeTransport::QwenPipeTransport(Options options) : options_(std::move(options)) {}

QwenPipeTransport::~QwenPipeTransport() { shutDown(); }

dispatch::Queue& QwenPipeTransport::deadlineQueue() const {
  return options_.deadlines != nullptr ? *options_.deadlines
                                       : dispatch::globalQueue(dispatch::QualityOfService::utility);
}

double QwenPipeTransport::computedDeadline(std::size_t sampleCount) {
  const double audioSeconds = static_cast<double>(sampleCount) / qwen::sampleRate;
  // Twice the audio length plus 30 seconds, kept between 60 and 1830. Ten seconds of audio give
  // 50, raised to 60; 100 seconds give 230; 1000 seconds give 2030, lowered to 1830.
  return std::min(1830.0, std::max(60.0, 2 * audioSeconds + 30));
}

bool QwenPipeTransport::isBusy() const {
  std::lock_guard guard(lock_);
  return busy_;
}

std::optional<pid_t> QwenPipeTransport::helperPid() const {
  std::lock_guard guard(lock_);
  if (!process_) return std::nullopt;
  return process_->pid();
}

QwenPipeTransport::Answer QwenPipeTransport::transcribe(std::span<const float> samples,
                                                        const std::function<bool()>& permit) {
  if (samples.empty() || samples.size() > maxSamples) throw Failure(FailureKind::oversized);
  std::uint64_t id = 0;
  {
    std::lock_guard guard(lock_);
    // Asked under the lock that also assigns the number. A cancel made before this point covers
    // only older numbers, so the permit has to catch it; a cancel made afterwards covers the new
    // one.
    if (permit && !permit()) throw Failure(FailureKind::cancelled);
    // A second caller is refused at once, not queued.
    if (busy_) throw Failure(FailureKind::unavailable);
    busy_ = true;
    id = ++requestID_;
  }
  try {
    Answer answer = exchange(samples, id);
    std::lock_guard guard(lock_);
    busy_ = false;
    requestDeadline_.cancel();
    return answer;
  } catch (...) {
    Process detached;
    bool cancelled = false;
    bool timedOut = false;
    {
      std::lock_guard guard(lock_);
      // After any failure the stream may hold half a request or an unread answer, so the helper is
      // given up even if it still runs.
      detached = detachLocked();
      // The recorded number covers every request up to it: a cancel recorded at 5 hits request 5
      // but not 6.
      cancelled = cancelledID_ >= id;
      timedOut = timedOutID_ >= id;
      busy_ = false;
      requestDeadline_.cancel();
    }
    terminate(std::move(detached));
    // A detached helper usually shows up as a crash or a write error, so the recorded cause takes
    // precedence, cancel before timeout. Otherwise the original exception goes on.
    if (cancelled) throw Failure(FailureKind::cancelled);
    if (timedOut) throw Failure(FailureKind::timedOut);
    throw;
  }
}

QwenPipeTransport::Answer QwenPipeTransport::exchange(std::span<const float> samples,
                                                      std::uint64_t id) {
  startIfNeeded(id);
  Fd input;
  Fd output;
  {
    std::lock_guard guard(lock_);
    // These copies keep both descriptors open while this request uses them, even if another thread
    // detaches the helper. If that has already happened they are empty, and the request fails
    // below.
    input = input_;
    output = output_;
  }
  if (!input || !output) throw Failure(FailureKind::crashed);
  // Armed only after the helper is ready, so its start is limited by startupTimeout alone.
  armDeadline(id, options_.requestTimeout.value_or(computedDeadline(samples.size())));

  // The frame announces how many samples follow it as unframed bytes: 16000 samples are followed
  // by 64000 bytes.
  const std::string request = json::write_compact(json::OrderedTree{
      {"type", "transcribe"}, {"id", id}, {"samples", std::uint64_t(samples.size())}});
  writeBytes(input->fd, qwen::encodeFrame(request));
  // The floats are sent exactly as they lie in memory, so the byte order on the pipe is that of
  // this machine.
  static_assert(std::endian::native == std::endian::little);
  for (std::size_t at = 0; at < samples.size(); at += samplesPerWrite) {
    const std::size_t count = std::min(samplesPerWrite, samples.size() - at);
    writeBytes(input->fd, std::string_view(reinterpret_cast<const char*>(samples.data() + at),
                                           count * sizeof(float)));
  }

  const json::Held answer = readFrame(output->fd);
  {
    std::lock_guard guard(lock_);
    // An answer can arrive just as a cancel or deadline takes effect; it is then dropped.
    if (cancelledID_ >= id) throw Failure(FailureKind::cancelled);
    if (timedOutID_ >= id) throw Failure(FailureKind::timedOut);
  }
  const std::string* type = stringMember(answer, "type");
  const json::Held* answerId = answer.find("id");
  const std::string* text = stringMember(answer, "text");
  const std::string* language = stringMember(answer, "language");
  // The number must match this request, so an answer meant for another one is never returned as
  // its text.
  if (type == nullptr || *type != "result" || answerId == nullptr ||
      answerId->kind != json::Kind::Unsigned || answerId->unsigned_value != id || text == nullptr ||
      text->size() > qwen::maxPayloadBytes || language == nullptr) {
    throw Failure(FailureKind::malformed);
  }
  return Answer{*text, *language};
}

void QwenPipeTransport::startIfNeeded(std::uint64_t id) {
  Process dead;
  {
    std::lock_guard guard(lock_);
    // A helper that is still running is reused, which saves the start and the wait for "ready".
    if (process_ && !process_->tryWait()) return;
    dead = detachLocked();  // an exited helper is never reused
  }
  dead.reset();
  if (!isExecutableFile(options_.executable)) throw Failure(FailureKind::unavailable);

  int input[2];
  int output[2];
  // Both pairs are close-on-exec, so programs started elsewhere in this process do not inherit the
  // ends and hold them open.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
    throw Failure(FailureKind::unavailable);
  }
  Fd ourInput = std::make_shared<Descriptor>(input[0]);
  Descriptor theirInput(input[1]);
  if (::pipe2(output, O_CLOEXEC) != 0) throw Failure(FailureKind::unavailable);
  Fd ourOutput = std::make_shared<Descriptor>(output[0]);
  Process process;
  {
    // This scope closes our copy of the write end once the helper has its own. Left open, it would
    // keep readFrame from ever seeing the end of the stream when the helper dies.
    Descriptor theirOutput(output[1]);
    platform::process::SpawnOptions spawn;
    spawn.argv = {options_.executable, options_.modelFolder};
    spawn.environment = options_.environment.value_or(ownEnvironment());
    spawn.standardInput = theirInput.fd;
    spawn.standardOutput = theirOutput.fd;
    try {
      process = std::make_shared<platform::process::Child>(platform::process::Child::spawn(spawn));
    } catch (const std::system_error&) {
      throw Failure(FailureKind::unavailable);
    }
  }
  if (options_.afterLaunchBeforePublish) options_.afterLaunchBeforePublish();

  {
    std::unique_lock guard(lock_);
    // A cancel during the launch found no helper to detach, because process_ was not set yet. The
    // new child is therefore ended here instead of being published.
    if (cancelledID_ >= id) {
      guard.unlock();
      terminate(std::move(process));
      throw Failure(FailureKind::cancelled);
    }
    process_ = process;
    startingProcess_ = process;
    input_ = ourInput;
    output_ = ourOutput;
  }

  const std::weak_ptr<QwenPipeTransport> weakSelf = weak_from_this();
  // Weak references let the timer keep neither the transport nor the child alive.
  const std::weak_ptr<platform::process::Child> weakProcess = process;
  const dispatch::DelayedWork startup = deadlineQueue().after(
      dispatch::seconds(options_.startupTimeout), [weakSelf, weakProcess, id] {
        const auto self = weakSelf.lock();
        const auto starting = weakProcess.lock();
        if (!self || !starting) return;
        Process detached;
        {
          std::lock_guard guard(self->lock_);
          // The timer acts only if this same child is still starting for this same request. A late
          // run must not hit a newer helper.
          if (self->process_ == starting && self->startingProcess_ == starting &&
              self->requestID_ == id) {
            self->timedOutID_ = id;
            detached = self->detachLocked();
          }
        }
        self->terminate(std::move(detached));
      });
  // Leaves the members as the owners, so detaching the helper really hands it over while this
  // thread waits in readFrame.
  process.reset();

  const json::Held first = readFrame(ourOutput->fd);
  const std::string* type = stringMember(first, "type");
  std::lock_guard guard(lock_);
  // Resetting startingProcess_ under the lock also disarms a timer that has already fired and is
  // waiting for that lock.
  if (type != nullptr && *type == "ready" && cancelledID_ < id) {
    startingProcess_.reset();
    startup.cancel();
    return;
  }
  throw Failure(FailureKind::crashed);
}

// The number and busy_ are checked when the timer runs, so a deadline left from a finished request
// does nothing, even if its cancel came too late.
void QwenPipeTransport::armDeadline(std::uint64_t id, double seconds) {
  const std::weak_ptr<QwenPipeTransport> weakSelf = weak_from_this();
  auto work = deadlineQueue().after(dispatch::seconds(seconds), [weakSelf, id] {
    const auto self = weakSelf.lock();
    if (!self) return;
    Process detached;
    {
      std::lock_guard guard(self->lock_);
      if (self->requestID_ != id || !self->busy_) return;
      self->timedOutID_ = id;
      detached = self->detachLocked();
    }
    self->terminate(std::move(detached));
  });
  std::lock_guard guard(lock_);
  requestDeadline_ = std::move(work);
}

// The caller must hold lock_. The child is returned so that it can be terminated after the lock is
// released.
QwenPipeTransport::Process QwenPipeTransport::detachLocked() {
  Process process = std::move(process_);
  process_.reset();
  startingProcess_.reset();
  input_.reset();
  output_.reset();
  return process;
}

void QwenPipeTransport::terminate(Process process) {
  // Accepts an empty process, so callers need not check whether a helper was attached.
  if (!process || process->tryWait()) return;
  process->signal(SIGTERM);
  // The SIGKILL second holds the process; when that task has run (or is dropped with its
  // queue) the last reference reaps it.
  deadlineQueue().after(dispatch::seconds(terminateGraceSeconds),
                        [process = std::move(process)] { process->signal(SIGKILL); });
}

// Marks every number handed out so far; later requests get higher ones and are unaffected. An idle
// helper is ended too, so the next request starts a new one.
void QwenPipeTransport::cancelRequests() {
  Process detached;
  {
    std::lock_guard guard(lock_);
    cancelledID_ = requestID_;
    detached = detachLocked();
  }
  terminate(std::move(detached));
}

// Records no cancel, so a request broken off by this is not reported as cancelled.
void QwenPipeTransport::shutDown() {
  Process detached;
  {
    std::lock_guard guard(lock_);
    detached = detachLocked();
  }
  terminate(std::move(detached));
}

}  // namespace quendrile::dictation
