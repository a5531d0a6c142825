// The one installer of the Qwen model per application: it downloads the pin table's files
// into the model folder on its own serial queue, writes the receipt last, cancels, and removes
// the installed revision. Install, removal and cancel never trample on each other.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Quendrile/dictation/engines/qwen/bounded_model_download.h"
#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::dispatch {
class QtWorkThread;
}

namespace quendrile::dictation {

// The base address the model's file names are appended to; empty when this build has none.
std::string qwenModelBaseUrl();

// Spaces progress reports: at most one per interval, measured on a steady clock by the caller.
class ProgressPacer {
 public:
  explicit ProgressPacer(std::chrono::milliseconds interval) : interval_(interval) {}
  // True when a report may go out at `now` (and then counts it as sent).
  bool due(std::chrono::steady_clock::time_point now);

 private:
  std::chrono::milliseconds interval_;
  bool sent_ = false;
  std::chrono::steady_clock::time_point last_{};
};

class QwenModelInstaller {
 public:
  static constexpr const char* queueLabel = "com.zembo.quendrile.qwen-install";

  struct Options {
    // Each file is fetched from this address + its name; empty: installs answer false.
    std::string baseUrl = qwenModelBaseUrl();
    DownloadLimits limits;
    std::chrono::milliseconds progressInterval{100};
  };
  // Received and total bytes; called on the install queue or the network thread.
  using Progress = std::function<void(std::int64_t received, std::int64_t total)>;
  // Called once on the install queue, after `isInstalling` is false again.
  using Done = std::function<void(bool installed)>;

  QwenModelInstaller(QwenModelCatalog catalog, std::shared_ptr<dispatch::QtWorkThread> network,
                     Options options);
  // Cancels an install and waits for the queue.
  ~QwenModelInstaller();
  QwenModelInstaller(const QwenModelInstaller&) = delete;
  QwenModelInstaller& operator=(const QwenModelInstaller&) = delete;

  const QwenModelCatalog& catalog() const { return catalog_; }
  bool isInstalling() const;
  // Stops the install in progress; nothing when none runs.
  void cancel();
  // Starts an install on the queue and answers true; false (and `done` is never called) when
  // an install or a removal runs. `isInstalling` is true from here until just before `done`.
  bool install(Progress progress, Done done);
  // Removes the revision folder with everything inside; true when it is gone or was never
  // there. False while installing or removing, and when a folder on the way is a link.
  bool remove();
  // Something exists at the revision folder.
  bool folderExists() const;

 private:
  bool runInstall(const Progress& progress);

  const QwenModelCatalog catalog_;
  const std::shared_ptr<dispatch::QtWorkThread> network_;
  const Options options_;

  mutable std::mutex lock_;
  bool running_ = false;
  bool removing_ = false;
  bool cancelled_ = false;
  std::int64_t generation_ = 0;
  std::shared_ptr<BoundedModelDownload> task_;

  dispatch::SerialQueue queue_{queueLabel, dispatch::QualityOfService::utility};
};

}  // namespace quendrile::dictation
