// The application's side of the Qwen speech helper: starts it as a supervised child, waits for
// its ready frame, sends one request at a time and ends the process whenever a request is
// cancelled, times out or goes wrong in any way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Quendrile/dictation/engines/qwen/qwen_failure.h"
#include "core/names/names.h"
#include "platform/dispatch/queue.h"
#include "platform/process/child_process.h"

namespace quendrile::dictation {

class QwenPipeTransport : public std::enable_shared_from_this<QwenPipeTransport> {
 public:
  enum class FailureKind { unavailable, crashed, malformed, oversized, cancelled, timedOut };
  class Failure : public QwenFailure<FailureKind> {
   public:
    explicit Failure(FailureKind kind);
  };

  struct Options {
    std::string executable;   // the helper program, an absolute path
    std::string modelFolder;  // its only argument
    // The helper's environment; nullopt: the application's own.
    std::optional<std::vector<std::string>> environment;
    std::optional<double> requestTimeout;  // seconds; nullopt: computed per request
    double startupTimeout = 120;           // seconds from launch to the ready frame
    std::function<void()> afterLaunchBeforePublish;
    // Where the deadlines and the SIGKILL second run; nullptr: the global utility queue.
    dispatch::Queue* deadlines = nullptr;
  };

  struct Answer {
    std::string text;
    std::string language;
    friend bool operator==(const Answer&, const Answer&) = default;
  };

  static constexpr std::uint64_t maxSamples = 14'400'000;
  static constexpr std::size_t samplesPerWrite = 16'000;
  static constexpr double terminateGraceSeconds = 1;

  static std::shared_ptr<QwenPipeTransport> make(Options options);
  // Ends a helper still running (SIGTERM, SIGKILL one second later).
  ~QwenPipeTransport();
  QwenPipeTransport(const QwenPipeTransport&) = delete;
  QwenPipeTransport& operator=(const QwenPipeTransport&) = delete;

  // One request: 16 kHz mono samples; `permit` is asked once, under the transport's lock,
  // before the request is admitted. Throws Failure, or std::system_error for a failed write.
  Answer transcribe(std::span<const float> samples, const std::function<bool()>& permit);

  // Marks every request so far cancelled, detaches the helper and ends it. Callable from any
  // thread, never waits for the request.
  void cancelRequests();
  // Detaches the helper and ends it (the engine store's dispose).
  void shutDown();

  // The deadline of a request without a fixed requestTimeout: 2 × audio seconds + 30, at least
  // 60 and at most 1,830 seconds.
  static double computedDeadline(std::size_t sampleCount);

  // For tests: whether a request is in progress, and the helper's pid (nullopt: none).
  bool isBusy() const;
  std::optional<pid_t> helperPid() const;

 private:
  using Process = std::shared_ptr<platform::process::Child>;
  struct Descriptor;
  using Fd = std::shared_ptr<Descriptor>;

  explicit QwenPipeTransport(Options options);
  void startIfNeeded(std::uint64_t id);
  void armDeadline(std::uint64_t id, double seconds);
  Process detachLocked();
  void terminate(Process process);
  Answer exchange(std::span<const float> samples, std::uint64_t id);
  dispatch::Queue& deadlineQueue() const;

  Options options_;
  mutable std::mutex lock_;
  Process process_;
  Process startingProcess_;
  Fd input_;
  Fd output_;
  std::uint64_t requestID_ = 0;
  std::uint64_t cancelledID_ = 0;
  std::uint64_t timedOutID_ = 0;
  bool busy_ = false;
  dispatch::DelayedWork requestDeadline_;
};

constexpr auto name_table(names::Of<QwenPipeTransport::FailureKind>) {
  using K = QwenPipeTransport::FailureKind;
  return names::table<K>({{K::unavailable, "unavailable"},
                          {K::crashed, "crashed"},
                          {K::malformed, "malformed"},
                          {K::oversized, "oversized"},
                          {K::cancelled, "cancelled"},
                          {K::timedOut, "timedOut"}});
}

}  // namespace quendrile::dictation
