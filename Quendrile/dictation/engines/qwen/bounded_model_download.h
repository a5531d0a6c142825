// The download of one model file: only a complete answer with status 200 over a safe transport,
// never more bytes than the pin table's size, written to an open file and hashed on the way;
// at the end it says whether the file is exactly the table's file.
#pragma once

#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"
#include "core/note/recording/sha256.h"

namespace quendrile::dispatch {
class QtWorkThread;
}

namespace quendrile::dictation {

struct DownloadLimits {
  // The download fails when no byte arrives for this long.
  std::chrono::milliseconds stall{60'000};
};

// One GET on the network thread. https to any host, plain http only to this machine (tests);
// redirects are followed only to https; no cookies, cache or credentials; bytes as sent (no
// content decoding). Every check that fails cancels the transfer at once.
class BoundedModelDownload {
 public:
  // Called on the network thread after each piece written, with the bytes received so far.
  using Progress = std::function<void(std::int64_t bytes)>;

  // Nothing is sent until start(). `fd` stays owned by the caller and open until finished.
  BoundedModelDownload(std::shared_ptr<dispatch::QtWorkThread> thread, QUrl url, QwenModelFile file,
                       int fd, DownloadLimits limits = {}, Progress progress = {});
  // Cancels a transfer still running and waits until it has finished.
  ~BoundedModelDownload();
  BoundedModelDownload(const BoundedModelDownload&) = delete;
  BoundedModelDownload& operator=(const BoundedModelDownload&) = delete;

  void start();
  // Any thread, any time; a download cancelled before it starts sends nothing.
  void cancel();
  // Waits (without running any event loop) until finished or `limit` passes; answers finished.
  bool wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);
  bool isFinished() const;
  // The final verdict: no transport error, accepted, the table's size and digest.
  bool good() const;
  std::int64_t bytes() const;

  // The decisions, on the network thread, one call at a time.
  // Follow a redirect to this address?
  static bool followsRedirect(const QUrl& target);
  // Is this the answer of a file of `size` bytes? (`length`: the announced length, if any)
  static bool acceptsResponse(int status, const QUrl& finalUrl, std::optional<std::int64_t> length,
                              std::int64_t size);

  struct Network;

 private:
  // Takes one piece; false means the transfer must stop.
  bool take(const char* data, std::int64_t length);
  void finish(bool transportError);

  std::shared_ptr<dispatch::QtWorkThread> thread_;
  QUrl url_;
  QwenModelFile file_;
  int fd_;
  DownloadLimits limits_;
  Progress progress_;
  std::shared_ptr<Network> network_;  // lives on the network thread

  mutable std::mutex mutex_;
  std::condition_variable finishedSignal_;
  bool started_ = false;
  bool cancelled_ = false;
  bool finished_ = false;
  bool accepted_ = false;
  bool responseChecked_ = false;
  bool good_ = false;
  std::int64_t bytes_ = 0;
  note::local_recording::Sha256Stream hasher_;
};

}  // namespace quendrile::dictation
